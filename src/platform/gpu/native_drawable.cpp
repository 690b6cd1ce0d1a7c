/*
 * Asks SDL for a window's native handle and returns an X11 window id as a pointer-sized value.
 */
#include "platform/gpu/native_drawable.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>

void* NativeDrawable_Of(SDL_Window* window) {
    if (window == nullptr) return nullptr;
    SDL_SysWMinfo info;
    // SDL checks this version, so it is filled in before the query.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return reinterpret_cast<void*>(static_cast<uintptr_t>(info.info.x11.window));
#endif
    return nullptr;
}
