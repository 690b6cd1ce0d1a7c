#include "graphics/graphics_device.h"

#include "platform/gpu/graphics_device_layer.h"

namespace {

bool g_ready = false;

} // namespace

bool GR_D3D_Init(int32_t width, int32_t height, uint32_t infoFlags) {
    g_ready = GraphicsDeviceLayer_Get()->init(width, height, infoFlags);
    return g_ready;
}

void GR_D3D_Finish() {
    if (!g_ready) return;
    GraphicsDeviceLayer_Get()->finish();
    g_ready = false;
}

bool GR_BeginFrame() { return g_ready && GraphicsDeviceLayer_Get()->beginFrame(); }

bool GR_EndFrame(bool present) { return g_ready && GraphicsDeviceLayer_Get()->endFrame(present); }
