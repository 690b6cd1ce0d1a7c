/*
 * Keeps one shared state, built on first use; a reset assigns defaults in place, so references
 * already handed out stay valid.
 */
#include "system/app_surface.h"

AppSurfaceState& AppSurface_State() {
    static AppSurfaceState state;
    return state;
}

void AppSurface_Reset() { AppSurface_State() = AppSurfaceState{}; }
