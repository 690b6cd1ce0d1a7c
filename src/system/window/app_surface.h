#pragma once

#include <cstdint>

// The application surface's values, which the room draw, the surface table and the window code
// share: its id, its remembered size, the window size it was made for, whether it is enabled, the
// size surface_resize asked for it (applied by the room draw), whether the frame uses it and is
// copied to the window by the room draw, and two further values with a flag and a pointer. `AppSurface_Reset` puts them back to their start; the engine
// state's start and end of a pass call it.

constexpr int32_t kNoApplicationSurface = static_cast<int32_t>(0xFEEEDEAD);

struct AppSurfaceState {
    int32_t id = kNoApplicationSurface;
    int32_t width = -1;
    int32_t height = -1;
    int32_t windowWidthCopy = -1;
    int32_t windowHeightCopy = -1;
    bool enabled = true;       // the game wants it (application_surface_enable)
    bool inUse = true;         // the frame being drawn uses it: `enabled` as the frame began
    bool drawToWindow = true;  // the room draw copies it to the window itself
    int32_t rememberedWidth = -1; // the size to take again when it is switched back on
    int32_t rememberedHeight = -1;
    int32_t value1 = -1;
    int32_t value2 = -1;
    bool flag = false;
    void* pointer = nullptr;
    int32_t resizeWidth = -1;
    int32_t resizeHeight = -1;
    bool resizePending = false;
};

AppSurfaceState& AppSurface_State();
void AppSurface_Reset();

// application_surface_enable: an enabled surface remembers its size first; the room draw applies
// the change at the next frame.
void AppSurface_Enable(bool enable);
