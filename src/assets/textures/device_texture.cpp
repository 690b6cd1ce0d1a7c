/*
 * Makes, fills and frees texture records, each linked into one global list that is used without a
 * lock. Creating a record reads at most a page's header or allocates plain memory; the graphics
 * device is reached only to upload pixels or release objects. Releasing a record's objects keeps
 * the record, its page pointer and its CPU pixels, so that the objects can be made again. Freeing
 * a record releases its objects first, then its pixels and an owned page, and unlinks it before
 * deleting it.
 */
#include "assets/textures/device_texture.h"

#include <algorithm>
#include <cstring>

#include "assets/assets_hooks.h"
#include "assets/textures/embedded_textures.h"
#include "assets/textures/page_image.h"
#include "assets/textures/texture_debug.h"
#include "foundation/text/console.h"
#include "platform/gpu/graphics_device_layer.h"
#include "script/package/package_bytes.h"

namespace {

// Every device texture record, newest first, so that a lost device can drop all their objects.
struct DeviceTextureList {
    CDeviceTexture* head = nullptr;
};

DeviceTextureList g_deviceTextures;

CDeviceTexture* Link(CDeviceTexture* texture) {
    texture->next = g_deviceTextures.head;
    g_deviceTextures.head = texture;
    return texture;
}

// Walks the links themselves rather than the records, so removing the head needs no special case.
// A record that is not in the list changes nothing.
void Unlink(CDeviceTexture* texture) {
    for (CDeviceTexture** at = &g_deviceTextures.head; *at != nullptr; at = &(*at)->next) {
        if (*at == texture) {
            *at = texture->next;
            return;
        }
    }
}

} // namespace

CDeviceTexture* GR_Texture_CreateFromImage(const uint8_t* data, uint32_t size, PageImageInfo* info, bool scalable) {
    *info = PageImageInfo{};
    // The tag read below needs four bytes. `info` is already zeroed here, so refused data reports
    // a size of 0 x 0.
    if (data == nullptr || size < 4) return nullptr;
    const uint32_t tag = Package_ReadU32(data);
    // Starts as a 1 x 1 RGBA8 record without a table slot, and stays so when the header is too
    // short: a "RAW " page of 10 bytes leaves the switch early and is still linked and returned.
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
        // A failed read sets both locals to -1, so they are copied to the record only on success.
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
        // GetQOIFPageSize is given no size to check against, so the length has to be tested before
        // the call.
        if (size >= kQoifPageHeaderBytes && GetQOIFPageSize(data, &width, &height)) {
            texture->width = width;
            texture->height = height;
        }
        break;
    }
    default:
        // The record is not linked yet, so a plain delete is enough.
        delete texture;
        return nullptr;
    }
    info->width = texture->width;
    info->height = texture->height;
    info->bitsPerPixel = texture->format == kDeviceFormatRGBA8 ? 32 : 16;
    info->format = texture->format;
    return Link(texture);
}

CDeviceTexture* DeviceTexture_CreateCpu(int32_t width, int32_t height, int32_t format) {
    auto* texture = new CDeviceTexture{nullptr, 0, std::max(0, width), std::max(0, height), format, 0, 0, -1};
    // With a 0 in either dimension `cpuPixels` stays null, and UploadPixels then has nothing to
    // copy into.
    if (texture->width > 0 && texture->height > 0)
        texture->cpuPixels = new uint32_t[static_cast<size_t>(texture->width) * texture->height]();
    return Link(texture);
}

CDeviceTexture* DeviceTexture_CreateTarget(int32_t width, int32_t height, int32_t format) {
    return Link(new CDeviceTexture{nullptr, 0, std::max(0, width), std::max(0, height), format, 0, 0, -1});
}

// Returns true on every path, also when nothing is copied. For a 3 x 2 image in a 4 x 4 texture,
// rows 0 and 1 get three pixels and repeat the third in column 3; row 2 repeats source row 1, its
// column 3 taken from source[2 * 3 - 1]; row 3 keeps what it held.
bool CDeviceTexture::UploadPixels(int32_t w, int32_t h, const uint32_t* source) {
    if (width == 0 || height == 0 || w <= 0 || h <= 0 || source == nullptr) return true;
    if (format != kDeviceFormatB5G6R5 && cpuPixels != nullptr) {
        const int32_t rows = std::min(h, height);
        const int32_t columns = std::min(w, width);
        for (int32_t y = 0; y < rows; ++y) {
            uint32_t* row = cpuPixels + static_cast<size_t>(y) * width;
            const uint32_t* from = source + static_cast<size_t>(y) * w;
            std::memcpy(row, from, static_cast<size_t>(columns) * 4);
            // One pixel more of the edge, so that filtering at the image's right edge repeats it.
            if (w < width) row[w] = from[w - 1];
        }
        if (h < height) {
            uint32_t* row = cpuPixels + static_cast<size_t>(h) * width;
            std::memcpy(row, source + static_cast<size_t>(h - 1) * w, static_cast<size_t>(columns) * 4);
            if (w < width) row[w] = source[static_cast<size_t>(h) * w - 1];
        }
    }
    // The whole CPU copy is sent, not just the w x h part. Without device objects the pixels
    // simply wait in the copy.
    if (objects != nullptr && cpuPixels != nullptr)
        GraphicsDeviceLayer_Get()->uploadTexture(objects->gpu, 0, 0, 0, width, height, cpuPixels);
    return true;
}

void GR_Texture_ReleaseObjects(CDeviceTexture* texture) {
    if (texture == nullptr || texture->objects == nullptr) return;
    GraphicsDeviceLayer_Get()->releaseTexture(texture->objects->gpu);
    delete texture->objects;
    texture->objects = nullptr;
    // Clears the set-up mark as well, so that the next making of the objects counts as a new one.
    TextureDebug_Released(texture);
}

void DeviceTexture_ReleaseAllObjects() {
    // Releasing does not touch `next`, so the walk can continue from the record just handled.
    for (CDeviceTexture* texture = g_deviceTextures.head; texture != nullptr; texture = texture->next)
        GR_Texture_ReleaseObjects(texture);
}

CDeviceTexture* DeviceTexture_First() { return g_deviceTextures.head; }

bool GR_Texture_Free(CDeviceTexture* texture) {
    if (texture == nullptr) return true;
    // Asked before anything is changed, so a refusal leaves the record whole and still in the
    // list.
    if (AssetsHooks_Get().beforeTextureFree != nullptr && !AssetsHooks_Get().beforeTextureFree(texture)) return false;
    GR_Texture_ReleaseObjects(texture);
    delete[] texture->cpuPixels;
    // The program's built-in images are its own data, whatever a record's flags say.
    if ((texture->flags & DEVICE_TEXTURE_OWNS_PAGE) != 0 && !EmbeddedTextures_Contains(texture->pageData)) delete[] texture->pageData;
    Unlink(texture);
    delete texture;
    return true;
}
