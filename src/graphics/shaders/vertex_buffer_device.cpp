/*
 * Creates, fills, releases and draws the device copies of frozen vertex buffers. Creation sizes
 * the device buffer from format and count, an upload then copies vertices in, and a release leaves
 * the record itself to its owner.
 */
#include <cstdint>

#include "foundation/text/console.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shaders.h"
#include "graphics/shaders/vertex_buffers.h"
#include "graphics/shaders/vertex_format.h"
#include "platform/gpu/graphics_device_layer.h"

// The device side of frozen vertex buffers: static device buffers in the batch ring's record type,
// drawn outside the batch.

bool DeviceVertexBuffer_Create(DeviceVertexBuffer* record, uint32_t format, uint32_t count, uint32_t flags) {
    int32_t stride = static_cast<int32_t>(format);
    // Without the custom bit the format number is itself the stride: format 24 means 24 bytes a
    // vertex.
    if ((format & kVertexFormatCustomBit) != 0) {
        const VertexFormat* custom = VertexFormat_Find(format);
        stride = custom != nullptr ? custom->stride : 0;
        if (stride <= 0) {
            OutputConsole->Output("Invalid vertex format: 0x%x\n", format);
            stride = 1;
        }
    }
    *record = DeviceVertexBuffer{nullptr, flags, nullptr, format, stride, 0, 0, 0};
    // Multiplied in 64 bits so that overflow shows: stride 32 with 134217728 vertices is 2^32
    // bytes and is refused. The record is already filled in with a null buffer, so releasing it
    // after a failure does nothing.
    const uint64_t bytes = static_cast<uint64_t>(stride) * count;
    if (bytes == 0 || bytes > UINT32_MAX || !GR_D3D_HasDevice()) return false;
    record->buffer = GraphicsDeviceLayer_Get()->createBuffer(static_cast<uint32_t>(bytes));
    GR_D3D_CheckResult("GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
    if (record->buffer == nullptr) return false;
    record->size = static_cast<uint32_t>(bytes);
    return true;
}

void DeviceVertexBuffer_Upload(DeviceVertexBuffer* record, const void* bytes, uint32_t length) {
    if (record->buffer == nullptr || bytes == nullptr) return;
    GraphicsDeviceLayer_Get()->writeBuffer(record->buffer, bytes, length < record->size ? length : record->size);
}

void DeviceVertexBuffer_Release(DeviceVertexBuffer* record) {
    if (record->buffer == nullptr) return;
    GraphicsDeviceLayer_Get()->releaseBuffer(record->buffer);
    record->buffer = nullptr;
}

void GR_DrawVertexBuffer(int32_t primitive, int32_t count, uint32_t byteOffset, uint32_t format,
                         CDeviceTexture* texture, DeviceVertexBuffer* record) {
    if (record == nullptr) return;
    // Batched vertices go out first, keeping the draw order and their own texture. A stage of -1
    // means the shader has no base texture, so none is set.
    GR_FlushBatch();
    if (const int32_t stage = Shader_BaseTextureStage(); stage >= 0) GR_SetTexture(stage, texture);
    // Draw counts the call in the batch's figures.
    GR_D3D_Draw(primitive, count, byteOffset, format, record);
}
