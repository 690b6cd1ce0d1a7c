/*
 * Makes device textures from raw pixels, encoded images, bitmaps, alpha masks or just a size, and
 * registers each in the texture table. The creators check their input before they make a device
 * texture, so a refusal at that stage takes no slot. Bitmaps are reduced to a pixel block and go
 * through the raw data creator. A slot's size can be smaller than its device texture's, which is
 * why texel sizes are mostly set from the device side here. The flush works on the device texture
 * list instead of the table.
 */
#include "graphics/textures/texture_create.h"

#include <cstring>
#include <vector>

#include "assets/bitmap32.h"
#include "assets/textures/device_texture.h"
#include "assets/textures/texture_table.h"
#include "graphics/device/device_textures.h"

namespace {

// Unlike the check in `Texture_Create`, this one refuses a side of 0.
bool SideFits(int32_t side) { return side > 0 && side <= GR_GetMaxTextureSize(); }

// The slot of a device texture with the size given and the texel size of the device's size.
int32_t RegisterWithDeviceTexels(CDeviceTexture* device, int32_t width, int32_t height) {
    const int32_t id = Texture_Register(device, width, height);
    TextureEntry* entry = Texture_GetEntry(id);
    // Texel size follows the device texture, not the slot: an image 100 wide in a device texture
    // 128 wide gets 1/128, so its right edge lies at u = 100/128 = 0.78125. A device side of 0
    // gives 0 instead of a division by zero.
    entry->texelWidth = device->width != 0 ? 1.0f / static_cast<float>(device->width) : 0.0f;
    entry->texelHeight = device->height != 0 ? 1.0f / static_cast<float>(device->height) : 0.0f;
    return id;
}

// A record over a copy of an encoded image, the copy freed with it; null for data that is no image.
CDeviceTexture* ImageCopy(const uint8_t* data, uint32_t byteSize, PageImageInfo* info) {
    if (data == nullptr || byteSize < 4) return nullptr;
    auto* copy = new uint8_t[byteSize];
    std::memcpy(copy, data, byteSize);
    CDeviceTexture* device = GR_Texture_CreateFromImage(copy, byteSize, info, false);
    if (device == nullptr) {
        // The copy still belongs to this function until the flag below is set, so a failure must
        // delete it here.
        delete[] copy;
        return nullptr;
    }
    // From here on the record owns the copy; deleting it elsewhere as well would free it twice.
    device->flags |= DEVICE_TEXTURE_OWNS_PAGE;
    return device;
}

} // namespace

int32_t Texture_CreateFromData(int32_t width, int32_t height, const uint8_t* data, uint32_t byteSize) {
    if (data == nullptr) return -1;
    // The byte count alone picks the raw path: 64 x 64 needs exactly 16384 bytes. The product is
    // taken in 64 bits because 32768 x 32768 x 4 would wrap to 0 in 32.
    if (width > 0 && height > 0 && static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 == byteSize) {
        if (!SideFits(width) || !SideFits(height)) return -1;
        // The caller's block need not be aligned for 32-bit reads.
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        std::memcpy(pixels.data(), data, byteSize);
        CDeviceTexture* device = GR_Texture_CreateFromPixels(pixels.data(), width, height, nullptr);
        return RegisterWithDeviceTexels(device, width, height);
    }
    PageImageInfo info;
    CDeviceTexture* device = ImageCopy(data, byteSize, &info);
    if (device == nullptr) return -1;
    // `info` holds the size from the image, but the slot keeps the caller's, which is not checked
    // against it.
    return RegisterWithDeviceTexels(device, width, height);
}

int32_t Texture_CreateFromImageData(const uint8_t* data, uint32_t byteSize) {
    PageImageInfo info;
    CDeviceTexture* device = ImageCopy(data, byteSize, &info);
    if (device == nullptr) return -1;
    return Texture_Register(device, info.width, info.height);
}

int32_t Texture_CreateFromBitmap32(const CBitmap32* image) {
    if (image == nullptr || !image->IsValid()) return -1;
    int32_t byteSize = 0;
    const uint32_t* pixels = image->GetData(&byteSize);
    // The image's own size and byte count go along, so the raw path is taken when they agree at
    // four bytes a pixel.
    return Texture_CreateFromData(image->GetWidth(), image->GetHeight(), reinterpret_cast<const uint8_t*>(pixels),
                                  static_cast<uint32_t>(byteSize));
}

int32_t Texture_CreateFromTBitmap(IBitmap* bitmap, bool removeBackground, bool smooth) {
    CBitmap32* image = CBitmap32::FromTBitmap(bitmap, removeBackground, smooth);
    const int32_t id = Texture_CreateFromBitmap32(image);
    // The image must outlive the call above, which reads its pixels. Deleting null is harmless,
    // and a null image has already given -1.
    delete image;
    return id;
}

int32_t Texture_CreateFromAlpha8(int32_t width, int32_t height, const uint8_t* alpha) {
    if (alpha == nullptr || !SideFits(width) || !SideFits(height)) return -1;
    CDeviceTexture* device = GR_Texture_CreateDevice(width, height, 0, 0, kDeviceFormatRGBA8);
    const int32_t id = RegisterWithDeviceTexels(device, width, height);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    // White in the low three bytes with the mask on top: alpha 128 gives 0x80FFFFFF.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x00FFFFFFu | static_cast<uint32_t>(alpha[i]) << 24;
    if (!device->UploadPixels(width, height, pixels.data())) {
        // The slot was taken before the upload, so a failed upload has to give it back.
        Texture_Free(id);
        return -1;
    }
    return id;
}

uint32_t Texture_CreateFlags(bool renderTarget, uint8_t optionBits) {
    // Option bits count only for render targets: 1 becomes create flag 8 beside the target flag,
    // while a plain texture gets 0 whatever the bits.
    return renderTarget ? static_cast<uint32_t>(optionBits) * 8u + TEXTURE_CREATE_TARGET : 0u;
}

int32_t Texture_DeviceFormat(int32_t surfaceFormat) {
    switch (surfaceFormat) {
    case kSurfaceFormatR16F: return kDeviceFormatSurfaceR16F;
    case kSurfaceFormatR32F: return kDeviceFormatSurfaceR32F;
    default: return kDeviceFormatRGBA8;
    }
}

int32_t Texture_Create(int32_t width, int32_t height, bool renderTarget, uint8_t optionBits, int32_t surfaceFormat) {
    // A side of 0 passes here, one reason the texel sizes guard against dividing by zero.
    if (width < 0 || height < 0 || width > GR_GetMaxTextureSize() || height > GR_GetMaxTextureSize()) return -1;
    CDeviceTexture* device = GR_Texture_CreateDevice(width, height, 0, Texture_CreateFlags(renderTarget, optionBits),
                                                     Texture_DeviceFormat(surfaceFormat));
    return RegisterWithDeviceTexels(device, width, height);
}

void Texture_FlushAll(bool forced) {
    // `next` is read after the flush, so flushing a texture must leave its record alive and
    // linked.
    for (CDeviceTexture* texture = DeviceTexture_First(); texture != nullptr; texture = texture->next) {
        if (!forced && (texture->flags & DEVICE_TEXTURE_KEPT_ON_FLUSH) != 0) continue;
        GR_Texture_Flush(texture);
    }
}
