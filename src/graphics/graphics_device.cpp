#include "graphics/graphics_device.h"

#include "platform/gpu/graphics_device_layer.h"
#include "system/main_window.h"

namespace {

// Whether a device exists; the size of its back buffer is kept with the window.
struct DeviceState {
    bool ready = false;
};
DeviceState g_device;

} // namespace

// The null device draws nothing, so nothing shows the window at a first present: it is shown as
// soon as the device exists.
bool GR_D3D_Init(int32_t width, int32_t height, uint32_t infoFlags) {
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    g_device.ready = layer->init(width, height, infoFlags);
    if (g_device.ready) {
        Window_SetBackBufferSize(width, height);
        if (layer == &NullGraphicsDeviceLayer) Window_Show();
    }
    return g_device.ready;
}

void GR_D3D_Finish() {
    if (!g_device.ready) return;
    GraphicsDeviceLayer_Get()->finish();
    g_device = DeviceState{};
    Window_SetBackBufferSize(0, 0);
}

bool GR_BeginFrame() { return g_device.ready && GraphicsDeviceLayer_Get()->beginFrame(); }

bool GR_EndFrame(bool present) { return g_device.ready && GraphicsDeviceLayer_Get()->endFrame(present); }

void GR_GetBackBufferSize(int32_t* width, int32_t* height) { Window_GetBackBufferSize(width, height); }
