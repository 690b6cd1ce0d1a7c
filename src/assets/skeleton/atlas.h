#pragma once

#include <cstdint>

#include "assets/skeleton/sk_memory.h"

// Texture atlases in the text form the skeleton exports come with. A page is a block: its image
// name on the first line, then "size: w, h", "format: NAME", "filter: MIN, MAG" and
// "repeat: none|x|y|xy" lines; the regions follow, each a name line and its indented
// "rotate: true|false|90", "xy: x, y", "size: w, h", "orig: w, h", "offset: x, y" and
// "index: n" lines ("split" and "pad" are read and kept out). A blank line ends a page.
//
// A rotated region is packed turned 90 degrees clockwise: its width runs down the page. Its
// u2 and v2 are then measured with width and height swapped.

enum class SkTextureFilter : uint8_t { Unknown, Nearest, Linear, MipMap, MipMapNearestNearest, MipMapLinearNearest, MipMapNearestLinear, MipMapLinearLinear };
enum class SkTextureWrap : uint8_t { ClampToEdge, Repeat };

struct SkAtlasPage {
    SkString name;
    int32_t width = 0;
    int32_t height = 0;
    SkString format = SkString("RGBA8888");
    SkTextureFilter minFilter = SkTextureFilter::Nearest;
    SkTextureFilter magFilter = SkTextureFilter::Nearest;
    SkTextureWrap uWrap = SkTextureWrap::ClampToEdge;
    SkTextureWrap vWrap = SkTextureWrap::ClampToEdge;
    // The engine's texture id for the page image (0 while it has none).
    int32_t textureId = 0;
    // Free for the hooks.
    void* userData = nullptr;
};

struct SkAtlasRegion {
    SkString name;
    SkAtlasPage* page = nullptr;
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0; // as the image is drawn, before packing turned it
    int32_t originalWidth = 0, originalHeight = 0; // before whitespace was stripped
    float offsetX = 0, offsetY = 0; // of the packed image inside the original, from bottom left
    int32_t index = -1;
    bool rotate = false;
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

struct SkAtlas {
    SkVector<SkAtlasPage*> pages;
    SkVector<SkAtlasRegion*> regions;
    // False for atlases made for created attachments: they share textures they do not own.
    bool ownsTextures = true;
};

// Reads an atlas; null on damaged text, with the error in error (and reported). The
// page-texture hook is called once per page in page order with directory + page name.
SkAtlas* SkAtlas_Create(const char* text, int32_t length, const char* directory, char* error, size_t errorSize);
// An atlas of one page of the given size (texture id given, no hook called) and one region
// covering x, y, w, h of it.
SkAtlas* SkAtlas_CreateSingle(const char* pageName, int32_t pageWidth, int32_t pageHeight, int32_t textureId,
                              const char* regionName, int32_t x, int32_t y, int32_t width, int32_t height);
// Calls the dispose hook for each page (atlases that own their textures), then frees all.
void SkAtlas_Dispose(SkAtlas* atlas);
// The first region of that name; null when none.
SkAtlasRegion* SkAtlas_FindRegion(const SkAtlas* atlas, const char* name);
// Sets the region's u, v, u2, v2 from its position, size, rotation and page size.
void SkAtlasRegion_UpdateUVs(SkAtlasRegion* region);
