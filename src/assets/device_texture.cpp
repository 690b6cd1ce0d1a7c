/*
 * Makes a texture record from a page's first bytes: the four-byte tag picks the header layout, and
 * the size found there goes into both the record and the caller's info. A recognised tag yields a
 * record even if its header is too short or unreadable, with the 1 x 1 RGBA8 defaults left in
 * place.
 */
#include "assets/device_texture.h"

#include "assets/page_image.h"
#include "foundation/console.h"
#include "script/package/package_bytes.h"

CDeviceTexture* GR_Texture_CreateFromImage(const uint8_t* data, uint32_t size, PageImageInfo* info, bool scalable) {
    *info = PageImageInfo{};
    // The tag alone takes four bytes. On this path info stays all zero, as it does for an unknown
    // tag.
    if (data == nullptr || size < 4) return nullptr;
    const uint32_t tag = Package_ReadU32(data);
    auto* texture = new CDeviceTexture{data, size, 1, 1, kDeviceFormatRGBA8, 0, 0, -1};
    switch (tag) {
    case PAGE_IMAGE_RAW:
        if (size < kRawPageHeaderBytes) break;
        texture->width = static_cast<int32_t>(Package_ReadU32(data + 4));
        texture->height = static_cast<int32_t>(Package_ReadU32(data + 8));
        texture->format = Package_ReadU32(data + 12) == kRawPageFormat16 ? kDeviceFormatB5G6R5 : kDeviceFormatRGBA8;
        break;
    case PAGE_IMAGE_PNG: {
        if (!scalable) texture->flags |= DEVICE_TEXTURE_NOT_SCALABLE;
        int32_t width, height;
        if (GetPNGPageSize(data, size, &width, &height)) {
            texture->width = width;
            texture->height = height;
        } else {
            OutputConsole->Output("an error occured");
        }
        break;
    }
    case PAGE_IMAGE_QOIF:
    case PAGE_IMAGE_BZ2: {
        if (!scalable) texture->flags |= DEVICE_TEXTURE_NOT_SCALABLE;
        int32_t width, height;
        // The size is tested first because GetQOIFPageSize is given no length to check against.
        if (size >= kQoifPageHeaderBytes && GetQOIFPageSize(data, &width, &height)) {
            texture->width = width;
            texture->height = height;
        }
        break;
    }
    default:
        delete texture;
        return nullptr;
    }
    info->width = texture->width;
    info->height = texture->height;
    info->bitsPerPixel = texture->format == kDeviceFormatRGBA8 ? 32 : 16;
    info->format = texture->format;
    return texture;
}

void GR_Texture_Free(CDeviceTexture* texture) { delete texture; }
