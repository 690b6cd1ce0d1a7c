#pragma once

#include <cstdint>

// The graphics device as the engine needs it, as a table of operations that a back end fills.
// Until the GPU back end exists the null device is installed: it draws nothing and reports
// success. Head-less runs and tests use it too.
struct GraphicsDeviceLayer {
    const char* name;
    // Creates the device for the main window's client size and the header's info flags.
    bool (*init)(int32_t width, int32_t height, uint32_t infoFlags);
    void (*finish)();
    // Opens the frame's scene; false when there is no device.
    bool (*beginFrame)();
    // Closes the scene, then presents it (or, without `present`, only paces).
    bool (*endFrame)(bool present);
};

extern const GraphicsDeviceLayer NullGraphicsDeviceLayer;

// The layer in force (the null device until another is installed); null puts it back.
const GraphicsDeviceLayer* GraphicsDeviceLayer_Get();
void GraphicsDeviceLayer_Install(const GraphicsDeviceLayer* layer);
