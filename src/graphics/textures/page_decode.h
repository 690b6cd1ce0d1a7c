#pragma once

#include <cstdint>

struct CDeviceTexture;

// Page images decoded for the device, the one-entry PNG cache and the global texture scale.

// The pixels of a PNG, kept in the cache until PNGCache_Free: while the cache holds an image, that
// image's pixels whatever is asked. With scaling allowed, halved while the texture scale allows
// and both sides are at least 2. Null, with -1 sizes, for an image that cannot be read.
const uint32_t* DecodePNGTexture(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height,
                                 bool allowScaling);
void PNGCache_Free();
// The box filter of texture scaling: each destination pixel the truncated mean of the 2 x 2 block of
// the source at the scaled place; in place when the destination is the source and half its size.
void HalfTextureRGBA(int32_t destinationWidth, int32_t destinationHeight, uint32_t* destination, int32_t sourceWidth,
                     int32_t sourceHeight, const uint32_t* source);

// A positive power of two, 1 at the start.
int32_t Texture_GetGlobalScale();
// False, and nothing changed, for anything but a positive power of two.
bool Texture_SetGlobalScale(int32_t scale);

// The pixels of a page texture's page, decoded: the "RAW " page's own (not to be freed) or a new
// block the caller frees with PageDecode_Release. The size decoded is written out; null, with a
// line on the console, for a page that does not decode.
struct DecodedPage {
    const uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    void* owned = nullptr; // what PageDecode_Release frees
    bool fromCache = false;
};
DecodedPage PageDecode(const CDeviceTexture* texture);
void PageDecode_Release(DecodedPage* page);

// A block of at least `bytes` for a page's unpacked stream, the same block from page to page (its
// bytes are the last page's); null when none can be had. Page decoding runs on the main thread.
char* PageDecode_UnpackBlock(uint64_t bytes);

// The cache and the unpacking block emptied and the scale back to 1 (the package has gone).
void PageDecode_Reset();
