/*
 * Keeps one shared surface record, created on first use and changed through a reference.
 */
#include "system/window/app_surface.h"

AppSurfaceState& AppSurface_State() {
    static AppSurfaceState state;
    return state;
}

void AppSurface_Reset() { AppSurface_State() = AppSurfaceState{}; }

void AppSurface_Enable(bool enable) {
    AppSurfaceState& state = AppSurface_State();
    // A repeated disable skips this and keeps the remembered size.
    if (state.enabled) {
        state.rememberedWidth = state.width;
        state.rememberedHeight = state.height;
    }
    state.enabled = enable;
}
