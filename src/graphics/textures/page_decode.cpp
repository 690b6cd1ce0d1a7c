/*
 * Turns the stored bytes of a texture page into pixels, choosing the decoder by the four-byte tag
 * at their start. PageDecode returns a DecodedPage whose pixels may lie in the package data, in a
 * block the page owns, or in the single PNG cache. PageDecode_Release must follow each use, since
 * it frees the owned block or empties that cache. The cache, the global scale and a reusable
 * unpacking block share one static state, with no locking here.
 */
#include "graphics/textures/page_decode.h"

#include <algorithm>
#include <cstring>

#include "assets/png_reader.h"
#include "assets/textures/device_texture.h"
#include "assets/textures/page_image.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "graphics/device/device_textures.h"
#include "graphics/textures/qoif_decode.h"
#include "script/package/package_bytes.h"

namespace {

struct PageDecodeState {
    PNGReadState cache;
    bool cached = false;
    int32_t textureScale = 1;
    // The block "2zoq" pages unpack into, kept from page to page: a fresh one of several times the
    // page's pixels for each page cost more than the unpacking's own writes.
    char* unpackBlock = nullptr;
    // Size of unpackBlock in bytes, 0 while there is none.
    uint64_t unpackCapacity = 0;
};

PageDecodeState g_pageDecode;

} // namespace

// Averages a 2 by 2 source block into each destination pixel. Source and destination may be the
// same buffer when halving: each write lands at or before the pixels being read, so no unread
// pixel is overwritten.
void HalfTextureRGBA(int32_t destinationWidth, int32_t destinationHeight, uint32_t* destination, int32_t sourceWidth,
                     int32_t sourceHeight, const uint32_t* source) {
    if (destinationWidth <= 0 || destinationHeight <= 0 || sourceWidth < 2 || sourceHeight < 2) return;
    // Steps are 16.16 fixed point. Going from 5 to 2 columns gives 163840 (2.5), so x = 1 reads
    // columns 2 and 3 and column 4 is left out.
    const int64_t stepX = static_cast<int64_t>(sourceWidth) * 65536 / destinationWidth;
    const int64_t stepY = static_cast<int64_t>(sourceHeight) * 65536 / destinationHeight;
    for (int32_t y = 0; y < destinationHeight; ++y) {
        // Stopping at the last row but one keeps the row below inside the source; the columns are
        // held back likewise.
        const int64_t sy = std::min<int64_t>((y * stepY) >> 16, sourceHeight - 2);
        for (int32_t x = 0; x < destinationWidth; ++x) {
            const int64_t sx = std::min<int64_t>((x * stepX) >> 16, sourceWidth - 2);
            const uint32_t* top = source + sy * sourceWidth + sx;
            const uint32_t* bottom = top + sourceWidth;
            const uint32_t block[4] = {top[0], top[1], bottom[0], bottom[1]};
            uint32_t out = 0;
            // Each byte is summed on its own so that no carry reaches its neighbour. The mean
            // rounds down: 255, 255, 255 and 254 give 254.
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 0;
                for (uint32_t word : block) sum += (word >> shift) & 0xFF;
                out |= (sum / 4) << shift;
            }
            destination[static_cast<size_t>(y) * destinationWidth + x] = out;
        }
    }
}

// Holds one decoded page. Until PNGCache_Free, further calls return that page whatever data or
// allowScaling they pass, so the cache must be emptied before another page is decoded. The pixels
// belong to the cache.
const uint32_t* DecodePNGTexture(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height,
                                 bool allowScaling) {
    PageDecodeState& state = g_pageDecode;
    if (!state.cached) {
        state.cache = PNGReadState{};
        state.cache.data = data;
        state.cache.size = size;
        state.cache.largestSide = GR_GetMaxTextureSize();
        if (!ReadPNG(&state.cache)) {
            // cached stays false, so the next call tries the decoding again.
            PNGReadState_Free(&state.cache);
            *width = *height = -1;
            return nullptr;
        }
        state.cached = true;
        // One halving per power of two: scale 4 halves twice. An 8 by 2 page stops at 4 by 1, as a
        // side of 1 cannot be halved.
        for (int32_t k = allowScaling ? state.textureScale : 1; k >= 2; k /= 2) {
            if (state.cache.width < 2 || state.cache.height < 2) break;
            HalfTextureRGBA(state.cache.width / 2, state.cache.height / 2, state.cache.pixels, state.cache.width,
                            state.cache.height, state.cache.pixels);
            state.cache.width /= 2;
            state.cache.height /= 2;
        }
    }
    *width = state.cache.width;
    *height = state.cache.height;
    return state.cache.pixels;
}

// Pixel pointers handed out by DecodePNGTexture end here.
void PNGCache_Free() {
    if (!g_pageDecode.cached) return;
    PNGReadState_Free(&g_pageDecode.cache);
    g_pageDecode.cached = false;
}

int32_t Texture_GetGlobalScale() { return g_pageDecode.textureScale; }

bool Texture_SetGlobalScale(int32_t scale) {
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4. Zero
    // would pass that test, hence the separate check.
    if (scale <= 0 || (scale & (scale - 1)) != 0) return false;
    g_pageDecode.textureScale = scale;
    return true;
}

// On failure the result is an empty DecodedPage with null pixels, which callers must check for.
DecodedPage PageDecode(const CDeviceTexture* texture) {
    DecodedPage page;
    const uint8_t* data = texture->pageData;
    const uint32_t size = texture->pageSize;
    const uint32_t tag = data != nullptr && size >= 4 ? Package_ReadU32(data) : 0;
    page.format = kDeviceFormatRGBA8;
    switch (tag) {
    case PAGE_IMAGE_RAW: {
        page.width = texture->width;
        page.height = texture->height;
        page.format = texture->format;
        // Widened to 64 bits before multiplying so that large sides do not overflow. A 1024 by 512
        // page takes 1048576 bytes as B5G6R5 and twice that at four bytes a pixel.
        const uint64_t bytes = static_cast<uint64_t>(page.width) * page.height * (page.format == kDeviceFormatB5G6R5 ? 2 : 4);
        // The loader checked that the pixels are there; a page made another way is checked here.
        if (page.width > 0 && page.height > 0 && size >= kRawPageHeaderBytes && bytes <= size - kRawPageHeaderBytes) {
            // The package image keeps no alignment: the pixels are copied when they are not aligned.
            if (reinterpret_cast<uintptr_t>(data + kRawPageHeaderBytes) % 4 == 0) {
                // owned stays unset: these pixels are the package's and last only as long as its
                // data.
                page.pixels = reinterpret_cast<const uint32_t*>(data + kRawPageHeaderBytes);
            } else {
                page.owned = MEMORY_ALLOC(bytes + 3);
                std::memcpy(page.owned, data + kRawPageHeaderBytes, bytes);
                page.pixels = static_cast<const uint32_t*>(page.owned);
            }
        }
        break;
    }
    case PAGE_IMAGE_PNG:
        page.pixels = DecodePNGTexture(data, size, &page.width, &page.height,
                                       (texture->flags & DEVICE_TEXTURE_NOT_SCALABLE) == 0);
        // Tells the release to empty the PNG cache, which owns these pixels.
        page.fromCache = page.pixels != nullptr;
        break;
    case PAGE_IMAGE_QOIF:
    case PAGE_IMAGE_BZ2: {
        uint32_t* pixels = DecodeQOIFTexture(data, size, &page.width, &page.height);
        page.pixels = pixels;
        page.owned = pixels;
        break;
    }
    default: break;
    }
    if (page.pixels == nullptr) {
        OutputConsole->Output("A texture page could not be decoded (texture %d)\n", texture->textureId);
        page = DecodedPage{};
    }
    return page;
}

void PageDecode_Release(DecodedPage* page) {
    if (page->fromCache) PNGCache_Free();
    MemoryManager_Free(page->owned);
    *page = DecodedPage{};
}

// The block stays this module's and the next caller gets the same one, so its contents must be
// used before then. Growing replaces it without copying: after 100 bytes, a request for 60 reuses
// the block and one for 200 frees it.
char* PageDecode_UnpackBlock(uint64_t bytes) {
    PageDecodeState& state = g_pageDecode;
    if (bytes > state.unpackCapacity) {
        MemoryManager_Free(state.unpackBlock);
        state.unpackBlock = static_cast<char*>(MEMORY_ALLOC(bytes));
        // A failed allocation records capacity 0, so the next nonzero request allocates again
        // instead of trusting a null block.
        state.unpackCapacity = state.unpackBlock != nullptr ? bytes : 0;
    }
    return state.unpackBlock;
}

// Ends cached PNG pixels and the unpacking block alike, so no page or unpacking may still be using
// them.
void PageDecode_Reset() {
    PNGCache_Free();
    MemoryManager_Free(g_pageDecode.unpackBlock);
    g_pageDecode.unpackBlock = nullptr;
    g_pageDecode.unpackCapacity = 0;
    g_pageDecode.textureScale = 1;
}
