/*
 * Flushes the pending batch and clears the current targets through the device layer, counting each
 * clear; without a device it does neither and the count stands.
 */
#include "graphics/frame_clear.h"

#include "graphics/graphics_device.h"
#include "graphics/vertex_batch.h"
#include "platform/gpu/graphics_device_layer.h"

namespace {

struct ClearState {
    int32_t count = 0;
};

ClearState g_clears;

} // namespace

void GR_Clear(uint32_t colour, float, uint32_t, uint32_t flags) {
    if (!GR_D3D_HasDevice()) return;
    GR_FlushBatch();
    // The lowest byte is red: 0xFF0000FF gives 1, 0, 0, 1, opaque red.
    const float rgba[4] = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                           static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                           static_cast<float>((colour >> 24) & 0xFF) / 255.0f};
    GraphicsDeviceLayer_Get()->clear(rgba, (flags & kClearColour) != 0, (flags & kClearDepth) != 0);
    ++g_clears.count;
}

int32_t GR_GetClearCount() { return g_clears.count; }
