/*
 * Makes and holds the single OpenGL context of the main window and answers questions about it and
 * its display. GlContext_Create has to succeed first; until then the swap does nothing and the
 * context queries answer false or 0. The window is fetched anew on each use and not stored, so the
 * functions cope with its absence. The drawable size and the display rates need only the window,
 * not the context.
 */
#include "platform/gpu/gl_context.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>

#include "platform/gpu/native_drawable.h"
#include "platform/window/sdl_window.h"

namespace {

SDL_GLContext g_context = nullptr;

} // namespace

bool GlContext_Create(const char** failure) {
    *failure = "";
    if (g_context != nullptr) return true;
    SDL_Window* window = SdlWindow_Handle();
    if (window == nullptr) {
        *failure = "there is no window to draw into";
        return false;
    }
    // SDL applies these attributes to contexts created afterwards, so they must be set before
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    g_context = SDL_GL_CreateContext(window);
    if (g_context == nullptr) {
        *failure = "OpenGL 3.3 core is not available";
        return false;
    }
    SDL_GL_MakeCurrent(window, g_context);
    // epoxy asks the current context, so this has to follow SDL_GL_MakeCurrent. It gives the
    // version as ten times the major number plus the minor: 33 is 3.3. Clip control is core from
    // 4.5 on, so a 4.1 context needs the extension and a 4.6 one is not asked.
    if (epoxy_gl_version() < 33) {
        *failure = "OpenGL 3.3 core is not available";
    } else if (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) {
        *failure = "ARB_clip_control is not available";
    } else {
        return true;
    }
    // This also clears g_context; otherwise the next GlContext_Create would return true at once
    // for a refused context.
    GlContext_Destroy();
    return false;
}

void GlContext_Destroy() {
    if (g_context == nullptr) return;
    // The window may already be gone, and then there is nothing to detach the context from.
    if (SdlWindow_Handle() != nullptr) SDL_GL_MakeCurrent(SdlWindow_Handle(), nullptr);
    SDL_GL_DeleteContext(g_context);
    g_context = nullptr;
}

bool GlContext_Exists() { return g_context != nullptr; }

void GlContext_Swap() {
    if (g_context != nullptr && SdlWindow_Handle() != nullptr) SDL_GL_SwapWindow(SdlWindow_Handle());
}

void GlContext_DrawableSize(int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (SdlWindow_Handle() != nullptr) SDL_GL_GetDrawableSize(SdlWindow_Handle(), width, height);
}

bool GlContext_SetSwapInterval(int32_t interval) {
    return g_context != nullptr && SDL_GL_SetSwapInterval(interval) == 0;
}

bool GlContext_Output(GpuOutput* output) {
    SDL_Window* window = SdlWindow_Handle();
    if (window == nullptr) return false;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0) return false;
    output->display = display;
    SDL_DisplayMode mode;
    // `mode` is filled by two separate queries, and each rate falls back to 0 on its own.
    output->compositorRate = SDL_GetWindowDisplayMode(window, &mode) == 0 ? static_cast<float>(mode.refresh_rate) : 0.0f;
    output->settingsRate = SDL_GetCurrentDisplayMode(display, &mode) == 0 ? static_cast<float>(mode.refresh_rate) : 0.0f;
    return true;
}

bool GlContext_Adapter(GpuAdapter* adapter) {
    *adapter = GpuAdapter{};
    SDL_Window* window = SdlWindow_Handle();
    if (g_context == nullptr || window == nullptr) return false;
    // glGetString can return null, which must not reach the "%s" below.
    const GLubyte* renderer = glGetString(GL_RENDERER);
    std::snprintf(adapter->description, sizeof adapter->description, "%s",
                  renderer != nullptr ? reinterpret_cast<const char*>(renderer) : "");
    adapter->context = g_context;
    adapter->surface = NativeDrawable_Of(window);
    return true;
}

// epoxy needs a current context to ask, hence the test before the call.
int32_t GlContext_GlslVersion() { return g_context != nullptr ? epoxy_glsl_version() : 0; }

bool GlContext_HasExtension(const char* name) { return g_context != nullptr && epoxy_has_gl_extension(name); }
