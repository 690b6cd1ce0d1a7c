#include "draw/sprites/sprite_url_loads.h"

#include <memory>
#include <vector>

#include "assets/bitmap_loader.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/tbitmap.h"
#include "data/ds/text/async_maps.h"
#include "draw/draw_hooks.h"
#include "draw/primitives/primitives.h"
#include "foundation/text/console.h"
#include "graphics/device/surfaces.h"
#include "graphics/draw_colour.h"
#include "objects/collision/bounding_box.h"
#include "objects/events/async_requests.h"
#include "objects/events/event_types.h"

namespace {

constexpr int32_t kPlaceholderSide = 64;

// Undoes the flag packing of Sprite_StartUrlLoad, so a new flag has to be added in both places.
// The last option has no flag: it is derived as the opposite of removeBack, whatever the caller
// first passed for it.
SpriteImageOptions OptionsOf(const SpriteLoadRequest& request) {
    const bool removeBack = (request.flags & SPRITE_LOAD_REMOVEBACK) != 0;
    return SpriteImageOptions{request.frames,
                              (request.flags & SPRITE_LOAD_PRECISE) != 0,
                              removeBack,
                              (request.flags & SPRITE_LOAD_SMOOTH) != 0,
                              request.originX,
                              request.originY,
                              !removeBack};
}

// A transfer cut short is no image, whatever part of one arrived.
bool Answered(const HTTP_REQ_CONTEXT* record) {
    return !record->failed && record->httpStatus == 200 && record->bytesReceived > 0;
}

// The map is filled before the sprite is looked up, so a result is reported even when the sprite
// is gone. Its "status" is looser than Answered: a 404 with a body gives status 0 and http_status
// 404, yet is not decoded.
int32_t Complete(HTTP_REQ_CONTEXT* record, void* data, int32_t* mapOut, bool placeholder) {
    const auto* request = static_cast<const SpriteLoadRequest*>(data);
    // A null request becomes index -1. The dereference of the request further down depends on
    // Sprite_Data finding no sprite for that index.
    const int32_t index = request != nullptr ? request->index : -1;
    *mapOut = CreateDsMap(4, "filename", 0.0, record->url != nullptr ? record->url : "", "id",
                          static_cast<double>(index), nullptr, "http_status", static_cast<double>(record->httpStatus),
                          nullptr, "status", !record->failed && record->bytesReceived > 0 ? 0.0 : -1.0, nullptr);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return ASYNC_IMAGE_LOADED;
    if (placeholder && !Answered(record)) Sprite_MakePlaceholder(index);
    // After a failed load the routine ends here, leaving the placeholder if one was made.
    if (!Answered(record) || record->resultBuffer == nullptr) return ASYNC_IMAGE_LOADED;
    if (!Sprite_LoadFromImageData(sprite, record->resultBuffer, static_cast<uint32_t>(record->bytesReceived),
                                  OptionsOf(*request)))
        OutputConsole->Output("Failed to decode data in Sprite_Add %s\n", record->url != nullptr ? record->url : "");
    // Also runs after a failed decode, which only prints its message.
    Instances_SpriteChanged(index);
    return ASYNC_IMAGE_LOADED;
}

} // namespace

bool Sprite_UrlLoadsAvailable() { return DrawHooks_Get().urlLoader != nullptr; }

bool Sprite_StartUrlLoad(const char* url, int32_t index, const SpriteImageOptions& options, bool placeholder) {
    const SpriteUrlLoader* loader = DrawHooks_Get().urlLoader;
    // Checked before the allocation, so no request is created without a loader to take it.
    if (loader == nullptr) return false;
    // No pointer to the request is kept here; the loader receives the only one.
    auto* request = new SpriteLoadRequest{index, options.frames, options.originX, options.originY,
                                          (options.precise ? SPRITE_LOAD_PRECISE : 0) |
                                              (options.removeBack ? SPRITE_LOAD_REMOVEBACK : 0) |
                                              (options.smooth ? SPRITE_LOAD_SMOOTH : 0)};
    return loader->start(url, request, placeholder);
}

// Differs from the handler below only in leaving the sprite as it is when the load fails.
int32_t Sprite_OnImageLoaded(HTTP_REQ_CONTEXT* record, void* request, int32_t* mapOut) {
    return Complete(record, request, mapOut, false);
}

int32_t Sprite_OnImageLoadedWithPlaceholder(HTTP_REQ_CONTEXT* record, void* request, int32_t* mapOut) {
    return Complete(record, request, mapOut, true);
}

// Adds the empty sprite first, as the request needs its index. The index is written out even when
// negative, so the caller sees the failure there as well as in the null result. The caller owns
// the request.
SpriteLoadRequest* SpriteLoad_Begin(int32_t* index, int32_t originX, int32_t originY, int32_t frames, int32_t flags) {
    const int32_t sprite = Sprite_AddEmpty();
    if (index != nullptr) *index = sprite;
    if (sprite < 0) return nullptr;
    return new SpriteLoadRequest{sprite, frames, originX, originY, flags};
}

void SpriteLoadRequest_Free(HTTP_REQ_CONTEXT* record) {
    // The cast restores the real type, which delete needs. Clearing the pointer makes a second
    // call harmless, since deleting null does nothing.
    delete static_cast<SpriteLoadRequest*>(record->userData);
    record->userData = nullptr;
}

// Draws the picture on a temporary surface and reads it back. It returns -1 only when the surface
// cannot be made or targeted; with no such sprite or no pixels it still returns the index.
int32_t Sprite_MakePlaceholder(int32_t index) {
    const int32_t surface = Surface_Create(kPlaceholderSide, kPlaceholderSide, -1);
    if (surface < 0) return -1;
    if (!Surface_SetTarget(0, surface)) {
        Surface_Free(surface, false);
        return -1;
    }
    Draw_Circle(kPlaceholderSide / 2.0f, kPlaceholderSide / 2.0f, kPlaceholderSide / 2.0f, false);
    const std::vector<uint32_t> pixels = Surface_GetPixels(surface, 0, 0, kPlaceholderSide, kPlaceholderSide);
    CSprite* sprite = Sprite_Data(index);
    if (sprite != nullptr && !pixels.empty()) {
        std::unique_ptr<BitmapLoader> loader(
            BitmapLoader_CreateFromPixels(pixels.data(), kPlaceholderSide, kPlaceholderSide));
        std::unique_ptr<TBitmap> image(loader->CreateBitmap(0));
        Sprite_CreateFromBitmap(sprite, image.get(), true, true, true, false, 0, 0, false);
    }
    // The target is reset before the surface is freed, so that drawing is never left aimed at a
    // freed surface.
    Surface_ResetTarget();
    Surface_Free(surface, false);
    return index;
}

// Computes the disc in memory, with no surface or render target involved, and returns -1 for a
// missing sprite.
int32_t Sprite_MakePlaceholderAvatar(int32_t index) {
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return -1;
    const uint32_t colour = Draw_GetColour();
    constexpr float kCentre = kPlaceholderSide / 2.0f;
    // Starts at zero, and pixels outside the disc stay that way.
    std::vector<uint32_t> pixels(static_cast<size_t>(kPlaceholderSide * kPlaceholderSide), 0u);
    for (int32_t y = 0; y < kPlaceholderSide; ++y) {
        for (int32_t x = 0; x < kPlaceholderSide; ++x) {
            // Measures from the pixel's middle, so the disc is symmetrical: columns 0 and 63 lie
            // at -31.5 and 31.5. The corner's 1984.5 exceeds 32 squared, 1024, and stays
            // unpainted, while row 31 of column 0 gives 992.5 and is painted.
            const float dx = static_cast<float>(x) + 0.5f - kCentre;
            const float dy = static_cast<float>(y) + 0.5f - kCentre;
            if (dx * dx + dy * dy <= kCentre * kCentre) pixels[static_cast<size_t>(y * kPlaceholderSide + x)] = colour;
        }
    }
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_CreateFromPixels(pixels.data(), kPlaceholderSide, kPlaceholderSide));
    std::unique_ptr<TBitmap> image(loader->CreateBitmap(0));
    Sprite_CreateFromBitmap(sprite, image.get(), true, true, true, false, 0, 0, false);
    return index;
}
