/*
 * Turns a compressed page image into a newly allocated block of 32-bit pixels. The page's tag and
 * size are checked first; a bzip2 page is then unpacked and its inner header compared with the
 * outer one, after which both kinds go through the same op decoder. That decoder keeps a running
 * pixel and a table of 64 earlier ones, and each op repeats, recalls or alters the running pixel.
 * The unpacked stream sits in a block that the next unpacked page reuses, so its ops must be
 * decoded before another page is unpacked.
 */
#include "graphics/textures/qoif_decode.h"

#include <bzlib.h>

#include <cstring>

#include "assets/image_limits.h"
#include "assets/textures/page_image.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/device_textures.h"
#include "graphics/textures/page_decode.h"
#include "script/package/package_bytes.h"

namespace {

// The widest "fioq" op is five bytes and writes one pixel: no stream of a given pixel count needs
// more than that a pixel (runs need less).
constexpr uint64_t kMostOpBytesPerPixel = 5;

// Sign-extends a field of `bits` bits by flipping its sign bit and subtracting it: in two bits 0,
// 1, 2, 3 become 0, 1, -2, -1.
int32_t Signed(uint32_t value, int bits) {
    const uint32_t sign = 1u << (bits - 1);
    return static_cast<int32_t>((value ^ sign)) - static_cast<int32_t>(sign);
}

struct Pixel {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    uint32_t Word() const { return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24; }
    static Pixel Of(uint32_t word) {
        return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
                static_cast<uint8_t>(word >> 24)};
    }
};

// The op stream from `at` to `end` into `count` pixels; the pixels written.
uint64_t DecodeOps(const uint8_t* at, const uint8_t* end, uint32_t* out, uint64_t count) {
    Pixel p;
    // Slots start at 0, so recalling one not yet filled gives transparent black, unlike the opaque
    // black the running pixel starts as.
    uint32_t index[64] = {};
    uint64_t written = 0;
    auto run = [&](uint64_t times) {
        const uint32_t word = p.Word();
        // The test on `written` cuts short a run longer than the space left, which keeps writes
        // inside the block.
        for (; times > 0 && written < count; --times) out[written++] = word;
    };
    while (written < count && at < end) {
        const uint8_t b = *at++;
        if ((b & 0x80) == 0) {
            if ((b & 0x40) == 0) {
                p = Pixel::Of(index[b & 0x3F]);
                run(1);
            } else if ((b & 0x20) == 0) {
                run(1 + (b & 0x1F));
            } else {
                if (at >= end) break;
                const uint8_t m = *at++;
                // Two-byte runs carry on where the one-byte form ends at 32: low bits 0 with m 0
                // give 33 pixels, 31 with 255 give 8224.
                run(1 + ((b & 0x1Fu) * 256u + m + 32u));
            }
            continue;
        }
        if ((b & 0x40) == 0) {
            // Channels wrap modulo 256, so 0 with a step of -1 becomes 255.
            p.r = static_cast<uint8_t>(p.r + Signed((b >> 4) & 3, 2));
            p.g = static_cast<uint8_t>(p.g + Signed((b >> 2) & 3, 2));
            p.b = static_cast<uint8_t>(p.b + Signed(b & 3, 2));
        } else if ((b & 0x20) == 0) {
            if (at >= end) break;
            const uint8_t c = *at++;
            p.r = static_cast<uint8_t>(p.r + Signed(b & 0x1F, 5));
            p.g = static_cast<uint8_t>(p.g + Signed(c >> 4, 4));
            p.b = static_cast<uint8_t>(p.b + Signed(c & 0xF, 4));
        } else if ((b & 0x10) == 0) {
            if (end - at < 2) break;
            const uint8_t c = at[0], d = at[1];
            at += 2;
            // Four 5-bit steps share 20 bits: red straddles b and c, blue straddles c and d.
            p.r = static_cast<uint8_t>(p.r + Signed(((b & 0xFu) << 1) | (c >> 7), 5));
            p.g = static_cast<uint8_t>(p.g + Signed((c >> 2) & 0x1F, 5));
            p.b = static_cast<uint8_t>(p.b + Signed(((c & 3u) << 3) | (d >> 5), 5));
            p.a = static_cast<uint8_t>(p.a + Signed(d & 0x1F, 5));
        } else {
            uint8_t* channels[4] = {&p.r, &p.g, &p.b, &p.a};
            bool complete = true;
            // The low four bits tell which channels follow as whole bytes, from red at bit 3 to
            // alpha at bit 0: 0xF9 is followed by red, then alpha.
            for (int bit = 3; bit >= 0; --bit) {
                if ((b & (1u << bit)) == 0) continue;
                if (at >= end) {
                    complete = false;
                    break;
                }
                *channels[3 - bit] = *at++;
            }
            if (!complete) break;
        }
        run(1);
        // Only ops from 0x80 up get here; recalls and runs leave the table alone. The slot comes
        // from the finished channels: 10, 20, 30, 255 go to slot 63.
        index[(p.r ^ p.g ^ p.b ^ p.a) & 63] = p.Word();
    }
    return written;
}

bool FitsTexture(int32_t width, int32_t height) {
    return width <= GR_GetMaxTextureSize() && height <= GR_GetMaxTextureSize() && Image_SizeAllowed(width, height);
}

} // namespace

uint32_t* DecodeQOIFTexture(const uint8_t* page, uint32_t size, int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (page == nullptr || size < kQoifPageHeaderBytes) return nullptr;
    const uint32_t tag = Package_ReadU32(page);
    if (tag != PAGE_IMAGE_QOIF && tag != PAGE_IMAGE_BZ2) return nullptr;
    int32_t w = 0, h = 0;
    GetQOIFPageSize(page, &w, &h);
    if (!FitsTexture(w, h)) return nullptr;
    const uint64_t count = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    const uint8_t* image = page;
    uint32_t imageSize = size;
    if (tag == PAGE_IMAGE_BZ2) {
        const uint64_t most = count * kMostOpBytesPerPixel + kQoifPageHeaderBytes;
        // bzip2 takes buffer lengths as unsigned int, so a worst case beyond 32 bits is refused
        // before the narrowing below.
        if (most > 0xFFFFFFFFull) return nullptr;
        unsigned int unpackedSize = static_cast<unsigned int>(most);
        char* unpacked = PageDecode_UnpackBlock(unpackedSize);
        if (unpacked == nullptr) return nullptr;
        // bzip2's default mode: a quarter faster than its small-memory one for some 3.5 MB more
        // while a page decodes.
        const int result = BZ2_bzBuffToBuffDecompress(unpacked, &unpackedSize,
                                                      const_cast<char*>(reinterpret_cast<const char*>(page)) + 12,
                                                      size - kQoifPageHeaderBytes, 0, 0);
        // The size went in as the block's capacity and comes back as the bytes unpacked. A stream
        // too long for the block is not BZ_OK either.
        if (result != BZ_OK || unpackedSize < kQoifPageHeaderBytes) return nullptr;
        image = reinterpret_cast<const uint8_t*>(unpacked);
        imageSize = unpackedSize;
        int32_t innerWidth = 0, innerHeight = 0;
        GetQOIFPageSize(image, &innerWidth, &innerHeight);
        // `count` came from the outer header, so the inner image must agree with it.
        if (Package_ReadU32(image) != PAGE_IMAGE_QOIF || innerWidth != w || innerHeight != h) return nullptr;
    }
    // Only the pixels the data does not reach are zeroed, after the decode: one pass over the block.
    auto* pixels = static_cast<uint32_t*>(MEMORY_ALLOC(count * 4));
    if (pixels != nullptr) {
        const uint64_t written = DecodeOps(image + kQoifPageHeaderBytes, image + imageSize, pixels, count);
        std::memset(pixels + written, 0, (count - written) * 4);
        *width = w;
        *height = h;
    }
    return pixels;
}
