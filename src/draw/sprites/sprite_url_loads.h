#pragma once

#include <cstdint>

#include "draw/sprites/runtime_sprite.h"

struct HTTP_REQ_CONTEXT;

// Sprites named by a URL: the slot is there at once, empty, and its frames come when the download
// ends, with the "Image Loaded" asynchronous event.

enum SpriteLoadFlags : int32_t {
    SPRITE_LOAD_PRECISE = 1,
    SPRITE_LOAD_REMOVEBACK = 2,
    SPRITE_LOAD_SMOOTH = 4,
    SPRITE_LOAD_PRELOAD = 8,
};

// What a download carries to its completion.
struct SpriteLoadRequest {
    int32_t index = -1;
    int32_t frames = 1;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t flags = 0;
};

// Whether a loader is installed (`DrawHooks::urlLoader`).
bool Sprite_UrlLoadsAvailable();
// Starts the download of `url` into the sprite of `index`; false when no loader is installed or
// the download could not start.
bool Sprite_StartUrlLoad(const char* url, int32_t index, const SpriteImageOptions& options, bool placeholder);

// The completion, on the game thread: the event map ("filename", "id", "http_status", "status": -1
// when no byte came, else 0) and, for a 200 answer with a body, the image decoded into the sprite
// ("Failed to decode data in Sprite_Add <url>" when it is no image this engine reads). Answers the
// "Image Loaded" subtype.
int32_t Sprite_OnImageLoaded(HTTP_REQ_CONTEXT* record, void* request, int32_t* mapOut);
// The same, the sprite first given the placeholder picture when the download brought no image.
int32_t Sprite_OnImageLoadedWithPlaceholder(HTTP_REQ_CONTEXT* record, void* request, int32_t* mapOut);
// The request record goes with its download.
void SpriteLoadRequest_Free(HTTP_REQ_CONTEXT* record);
// A download a native library starts itself: a new empty sprite at the table's end (its index
// written to `index`) and the request that `Sprite_OnImageLoaded` fills it from, freed by
// `SpriteLoadRequest_Free`. Null (and -1 written) when no sprite could be added.
SpriteLoadRequest* SpriteLoad_Begin(int32_t* index, int32_t originX, int32_t originY, int32_t frames, int32_t flags);

// The sprite of `index` becomes one 64 x 64 frame: a filled circle of radius 32 in the draw colour,
// drawn on a surface and read back. -1 when no surface can be drawn on, else the index.
int32_t Sprite_MakePlaceholder(int32_t index);
// The same picture drawn by the processor, with no surface: every pixel whose centre lies within 32
// of the image's centre takes the draw colour word (its alpha included), the rest are clear. For
// the players' avatars, which a head-less game makes too. -1 when the sprite does not exist.
int32_t Sprite_MakePlaceholderAvatar(int32_t index);
