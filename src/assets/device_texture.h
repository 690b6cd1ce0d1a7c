#pragma once

#include <cstdint>

// A texture as the device will see it. The record exists from the texture's creation; the
// device's own objects are made from it on first use, which for a texture page means decoding the
// page it points at. Loading a package makes only records, so packages load without a device.
constexpr uint32_t DEVICE_TEXTURE_NOT_SCALABLE = 0x1; // texture scaling leaves the page at its size
constexpr uint32_t DEVICE_TEXTURE_MIPS_WANTED = 0x2;

struct CDeviceTexture {
    const uint8_t* pageData; // the encoded page, in place in the package; null when none
    uint32_t pageSize;
    int32_t width;           // the size the header gives
    int32_t height;
    int32_t format;          // kDeviceFormatRGBA8 or kDeviceFormatB5G6R5 (page_image.h)
    uint32_t flags;
    int32_t mipLevels;
    int32_t textureId;       // its slot in the texture table
};

// What `GR_Texture_CreateFromImage` read from a page's header.
struct PageImageInfo {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t reserved;
    int32_t format;
};

// Reads only the header of a page image and makes its record, which keeps the page pointer and
// size; no pixels are decoded. Null for data that is no page image. A PNG whose header cannot be
// read prints "an error occured" and gives a 1 x 1 record. The caller has checked that the whole
// page lies in the package, and that a "RAW " page holds its pixels.
CDeviceTexture* GR_Texture_CreateFromImage(const uint8_t* data, uint32_t size, PageImageInfo* info, bool scalable);
void GR_Texture_Free(CDeviceTexture* texture);
