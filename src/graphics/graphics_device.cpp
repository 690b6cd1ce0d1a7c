#include "graphics/graphics_device.h"

#include "platform/gpu/graphics_device_layer.h"

namespace {

// Whether a device exists, and the size of its back buffer.
struct DeviceState {
    bool ready = false;
    int32_t width = 0;
    int32_t height = 0;
};
DeviceState g_device;

} // namespace

bool GR_D3D_Init(int32_t width, int32_t height, uint32_t infoFlags) {
    g_device.ready = GraphicsDeviceLayer_Get()->init(width, height, infoFlags);
    if (g_device.ready) {
        g_device.width = width;
        g_device.height = height;
    }
    return g_device.ready;
}

void GR_D3D_Finish() {
    if (!g_device.ready) return;
    GraphicsDeviceLayer_Get()->finish();
    g_device = DeviceState{};
}

bool GR_BeginFrame() { return g_device.ready && GraphicsDeviceLayer_Get()->beginFrame(); }

bool GR_EndFrame(bool present) { return g_device.ready && GraphicsDeviceLayer_Get()->endFrame(present); }

void GR_GetBackBufferSize(int32_t* width, int32_t* height) {
    *width = g_device.width;
    *height = g_device.height;
}
