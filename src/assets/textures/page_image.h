#pragma once

#include <cstdint>

// The image formats of texture pages, told by their first four bytes read as one little-endian
// word. Pages stay encoded in the package until a device asks for their pixels; loading reads
// only the size from the header.
enum PageImageTag : uint32_t {
    PAGE_IMAGE_RAW = 0x20574152,  // "RAW ": 16-byte header, then the pixels
    PAGE_IMAGE_PNG = 0x474E5089,  // a PNG file
    PAGE_IMAGE_QOIF = 0x716F6966, // "fioq": run, index and difference coded pixels
    PAGE_IMAGE_BZ2 = 0x716F7A32,  // "2zoq": a bzip2 stream of a whole "fioq" image
};

constexpr uint32_t kRawPageHeaderBytes = 16;
constexpr uint32_t kQoifPageHeaderBytes = 12;
// The "RAW " header's format word that asks for 16-bit pixels; any other value is 32-bit.
constexpr uint32_t kRawPageFormat16 = 1;

// Device texture formats of the pages: 32-bit R, G, B, A bytes, and 16-bit B5G6R5.
constexpr int32_t kDeviceFormatRGBA8 = 6;
constexpr int32_t kDeviceFormatB5G6R5 = 11;

// The width and height of a PNG image from its header, read with a libpng state of its own.
// False when the data is not a PNG whose header can be read.
bool GetPNGPageSize(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
// The u16 width and height at offsets 4 and 6 of a "fioq" or "2zoq" header (at least 12 bytes).
bool GetQOIFPageSize(const uint8_t* header, int32_t* width, int32_t* height);
