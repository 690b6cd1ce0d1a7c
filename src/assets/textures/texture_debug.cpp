/*
 * Prints a line when a texture's device objects are made or released, and keeps the flag that
 * pairs the two events. The flag changes whatever the level is, so raising the level midway still
 * finds it right; the level and the package setting decide only whether a line is printed.
 * GR_Texture_ReleaseObjects reports releases here.
 */
#include "assets/textures/texture_debug.h"

#include "assets/textures/device_texture.h"
#include "assets/textures/texture_groups.h"
#include "assets/textures/texture_table.h"
#include "foundation/text/console.h"

namespace {

struct TextureDebugState {
    int32_t level = 0;
    bool packageDebuggable = true;
};

TextureDebugState g_textureDebug;

void LogLine(const CDeviceTexture* texture, const char* action) {
    if (texture == nullptr || texture->textureId < 0 || !g_textureDebug.packageDebuggable) return;
    const TextureEntry* entry = Texture_GetEntry(texture->textureId);
    // The table entry's size is preferred; the record's own size stands in when the table gives no
    // entry.
    const int32_t width = entry != nullptr ? entry->width : texture->width;
    const int32_t height = entry != nullptr ? entry->height : texture->height;
    // Gives the first group that lists the id, so a texture in two groups is logged under the
    // earlier one.
    const TextureGroup* group = TextureGroup_FindByTexture(texture->textureId);
    if (group != nullptr) {
        ErrorConsole->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", action, group->name,
                            texture->textureId, width, height);
    } else if (g_textureDebug.level > 1) {
        ErrorConsole->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", action, texture->textureId, width,
                            height);
    }
}

} // namespace

void TextureDebug_SetLevel(int32_t level) { g_textureDebug.level = level; }
int32_t TextureDebug_Level() { return g_textureDebug.level; }
void TextureDebug_SetPackageDebuggable(bool debuggable) { g_textureDebug.packageDebuggable = debuggable; }
// Puts back both defaults: level 0, and a package that counts as debuggable.
void TextureDebug_Reset() { g_textureDebug = TextureDebugState{}; }

void Texture_LogUnpacked(const CDeviceTexture* texture) { LogLine(texture, "unpacked"); }
void Texture_LogFlushed(const CDeviceTexture* texture) { LogLine(texture, "flushed"); }

void TextureDebug_SetUp(CDeviceTexture* texture) {
    // A repeated call before a release stops here, so one making of the objects prints at most one
    // line.
    if (texture == nullptr || (texture->flags & DEVICE_TEXTURE_SET_UP) != 0) return;
    texture->flags |= DEVICE_TEXTURE_SET_UP;
    if (g_textureDebug.level != 0) Texture_LogUnpacked(texture);
}

void TextureDebug_Released(CDeviceTexture* texture) {
    if (texture == nullptr || (texture->flags & DEVICE_TEXTURE_SET_UP) == 0) return;
    texture->flags &= ~DEVICE_TEXTURE_SET_UP;
    if (g_textureDebug.level != 0) Texture_LogFlushed(texture);
}
