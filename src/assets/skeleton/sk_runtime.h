#pragma once

#include <cstddef>
#include <cstdint>

struct SkAtlasPage;

// What the engine gives the runtime from above: the page textures and the files it reads. The
// sprites' floor installs them; without them pages keep texture id 0 and no file can be read.
struct SkeletonRuntimeHooks {
    // Called once per atlas page, in page order, with the page's image path (the atlas folder
    // and the page name); it sets the page's texture id and may set its width and height.
    void (*createPageTexture)(SkAtlasPage* page, const char* path) = nullptr;
    // Called for each page of an atlas as the atlas is disposed.
    void (*disposePageTexture)(SkAtlasPage* page) = nullptr;
    // Reads a whole file into a memory-manager block; null when there is none.
    char* (*readFile)(const char* path, int32_t* length) = nullptr;
};

// The runtime's one record: its hooks and the y-axis-down switch. With the switch on, world y
// points down (the root's y axis is flipped), the engine's screen convention; it is read as each
// skeleton's world transform is computed.
struct SkeletonRuntimeState {
    SkeletonRuntimeHooks hooks;
    // What the hooks work for while an engine call into the runtime lasts (the caller sets it
    // and puts the previous one back); null between calls.
    void* hookContext = nullptr;
    bool yDown = false;
};

SkeletonRuntimeState& SkeletonRuntime();
// Back to no hooks and y up (the pass ends).
void SkeletonRuntime_Reset();
// The package goes: the y-axis-down switch its draws turned on goes back to y up. The hooks are
// the engine's own wiring, installed once per pass, and stay.
void SkeletonRuntime_PackageGone();
void SkeletonRuntime_SetYDown(bool yDown);
bool SkeletonRuntime_YDown();

// Reports a runtime error (the foundation's skeleton error hook) and keeps it as the text that
// the failing reader answers with.
void Sk_ReportError(char* out, size_t outSize, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
