#pragma once

#include <cstdint>

struct GpuTexture;

// A texture as the device will see it. The record exists from the texture's creation; the
// device's own objects are made from it on first use, which for a texture page means decoding the
// page it points at, and may be dropped at any time (a flush, a lost device) to be made again on
// the next use. Loading a package makes only records, so packages load without a device.
//
// A record with a page is a page texture; one with a CPU copy of its pixels a CPU texture; one with
// neither a render target.
constexpr uint32_t DEVICE_TEXTURE_NOT_SCALABLE = 0x1; // texture scaling leaves the page at its size
constexpr uint32_t DEVICE_TEXTURE_MIPS_WANTED = 0x2;
constexpr uint32_t DEVICE_TEXTURE_SET_UP = 0x80;         // objects made since the last release
constexpr uint32_t DEVICE_TEXTURE_KEPT_ON_FLUSH = 0x100; // a flush of every texture short of a forced one keeps it
constexpr uint32_t DEVICE_TEXTURE_WANTS_DEPTH = 0x200;   // a render target with a depth buffer
constexpr uint32_t DEVICE_TEXTURE_OWNS_PAGE = 0x400;     // the page is a copy that goes with the record

// What the device made for a texture. Flags: drawing into the multisampled buffer not yet resolved,
// multisampled, able to take mips made from its pixels, mips made.
constexpr uint32_t DEVICE_OBJECTS_UNRESOLVED = 0x1;
constexpr uint32_t DEVICE_OBJECTS_MULTISAMPLED = 0x2;
constexpr uint32_t DEVICE_OBJECTS_MIP_CAPABLE = 0x4;
constexpr uint32_t DEVICE_OBJECTS_MIPS_MADE = 0x8;

struct DeviceTextureObjects {
    GpuTexture* gpu;
    int32_t mipLevels;
    uint32_t flags;
};

struct CDeviceTexture {
    const uint8_t* pageData; // the encoded page, in place in the package; null when none
    uint32_t pageSize;
    int32_t width;           // the size the header gives, or the device size made
    int32_t height;
    int32_t format;          // `DeviceTextureFormat` (page_image.h)
    uint32_t flags;
    int32_t mipLevels;
    int32_t textureId;       // its slot in the texture table, -1 for none
    DeviceTextureObjects* objects = nullptr;
    // width x height pixels (0xAABBGGRR), zeroed when made; null for pages and render targets.
    uint32_t* cpuPixels = nullptr;
    CDeviceTexture* next = nullptr; // every record, newest first

    // Copies a w x h image into the CPU copy, repeating its last column and row one pixel beyond it
    // where the texture is larger, and uploads the copy when the device objects exist.
    bool UploadPixels(int32_t w, int32_t h, const uint32_t* source);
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
// A record of that size and format with a zeroed CPU copy (none for a size of 0).
CDeviceTexture* DeviceTexture_CreateCpu(int32_t width, int32_t height, int32_t format);
// A render target's record: no page and no CPU copy.
CDeviceTexture* DeviceTexture_CreateTarget(int32_t width, int32_t height, int32_t format);
// Frees the record with its device objects and its CPU copy; false, and nothing freed, when the
// graphics device refuses (a texture that is still a target it draws into). True for null.
bool GR_Texture_Free(CDeviceTexture* texture);
// Releases the device objects of one record, or of every record (a lost device, the device's end);
// the records and their pixels stay.
void GR_Texture_ReleaseObjects(CDeviceTexture* texture);
void DeviceTexture_ReleaseAllObjects();
// The records alive, newest first.
CDeviceTexture* DeviceTexture_First();
