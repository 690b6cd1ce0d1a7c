#pragma once

#include <cstdint>

struct SpriteLoadRequest;

// What the draw floor installs into the floors below at start-up: the shapes that the objects'
// grid drawing fills its cells with.
void Draw_InstallHooks();

// Where the draw floor reaches the floors above it, installed by them at start-up.

// The download of a sprite named by a URL, installed by net (`Net_InstallHooks`): it runs on the
// HTTP client, whose completion on the game thread is `Sprite_OnImageLoaded` (or, with
// `placeholder`, `Sprite_OnImageLoadedWithPlaceholder`) and whose cleanup is
// `SpriteLoadRequest_Free`. The loader owns the request from the call on, whatever it answers;
// false when the download could not start.
struct SpriteUrlLoader {
    bool (*start)(const char* url, SpriteLoadRequest* request, bool placeholder);
};

struct DrawHooks {
    // Not installed: sprites named by URLs are not available.
    const SpriteUrlLoader* urlLoader = nullptr;
};

const DrawHooks& DrawHooks_Get();
void DrawHooks_SetSpriteUrlLoader(const SpriteUrlLoader* loader);
// Takes every entry out.
void DrawHooks_Reset();
