/*
 * Answers a request for an image's pixels by resolving the id to a device texture, reading it back
 * and writing a header and the pixels to the reply.
 */
#include "debugger/overlay/debug_pixel_block.h"

#include "assets/textures/device_texture.h"
#include "assets/textures/texture_table.h"
#include "debugger/link/debug_packets.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/surfaces.h"

void Debug_WritePixelBlock(DebugReply& reply, int32_t id, bool isTexture) {
    int32_t textureId = id;
    if (!isTexture) textureId = Surface_Exists(id) ? Surface_GetTexture(id) : -1;
    // The device is tested first, so without one the texture table is not consulted.
    CDeviceTexture* texture = GR_D3D_HasDevice() && Texture_Exists(textureId) ? Texture_GetDevice(textureId) : nullptr;
    uint32_t* pixels = texture != nullptr ? GR_Texture_ReadPixels(texture, 0, 0, texture->width, texture->height) : nullptr;
    // Every failure above ends as a null pointer and gets this one answer.
    if (pixels == nullptr) {
        reply.S32(-1);
        return;
    }
    const auto width = static_cast<uint32_t>(texture->width);
    const auto height = static_cast<uint32_t>(texture->height);
    // A 256 by 128 texture gives 131072 bytes.
    const uint32_t bytes = width * height * 4;
    reply.S32(textureId);
    reply.S32(isTexture ? -1 : id);
    reply.U32(width);
    reply.U32(height);
    reply.U32(bytes);
    reply.Bytes(reinterpret_cast<const uint8_t*>(pixels), bytes);
    // The read-back buffer is released here, after the reply has been given its bytes.
    MemoryManager_Free(pixels);
}
