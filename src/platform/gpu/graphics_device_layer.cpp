#include "platform/gpu/graphics_device_layer.h"

namespace {

bool NullInit(int32_t, int32_t, uint32_t) { return true; }
void NullFinish() {}
bool NullBeginFrame() { return true; }
bool NullEndFrame(bool) { return true; }

const GraphicsDeviceLayer* g_layer = &NullGraphicsDeviceLayer;

} // namespace

const GraphicsDeviceLayer NullGraphicsDeviceLayer = {"null", NullInit, NullFinish, NullBeginFrame, NullEndFrame};

const GraphicsDeviceLayer* GraphicsDeviceLayer_Get() { return g_layer; }

void GraphicsDeviceLayer_Install(const GraphicsDeviceLayer* layer) {
    g_layer = layer != nullptr ? layer : &NullGraphicsDeviceLayer;
}
