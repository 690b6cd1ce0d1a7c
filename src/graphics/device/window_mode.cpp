/*
 * Carries a waiting size or mode change through to the window, the swap chain and the render
 * target. Two routes read the same pending width and height in the window's display change. The
 * step route resizes just the client area and the render size and leaves the request standing; the
 * apply route settles the final size, rebuilds the back buffer around it and then marks the
 * request as used.
 */
#include "graphics/device/window_mode.h"

#include "foundation/run/run_settings.h"
#include "foundation/text/console.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/frame_pacer.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/render_targets.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/view.h"
#include "system/window/main_window.h"

bool GR_ApplyWindowChange() {
    GR_D3D_ApplyWindowMode();
    GR_Clear(0, 1.0f, 0, kClearAll);
    if (RunSettings_NewPackageFormat())
        GPUState_FlushAll();
    else
        GPUState_Apply();
    return true;
}

bool GR_D3D_ApplyWindowMode() {
    GR_Display& display = GR_D3D_DisplayRecord();
    WindowState& window = Window_State();
    DisplayChange& change = window.displayChange;
    GR_FramePacer_WindowModeChanged();

    const bool fullscreen = window.fullscreen;
    const bool wasFullscreen = window.swapChainFullscreen;
    // The saved windowed size is used once, when the window is not full screen: it becomes the
    // pending size unless one is already waiting, and is then set to -1 so that later changes do
    // not bring it back.
    if (!fullscreen && window.savedWindowedWidth > 0 && window.savedWindowedHeight > 0) {
        if (change.pendingWidth < 0) {
            change.pendingWidth = window.savedWindowedWidth;
            change.pendingHeight = window.savedWindowedHeight;
        }
        window.savedWindowedWidth = window.savedWindowedHeight = -1;
    }
    const bool pending = change.pendingWidth > 0 && change.pendingHeight > 0;
    int32_t width = pending ? change.pendingWidth : display.windowWidth;
    int32_t height = pending ? change.pendingHeight : display.windowHeight;
    // A size asked for is remembered even in full screen, where the screen's size overrides it
    // below. Asking for 800 x 600 on a 1920 x 1080 screen gives a 1920 x 1080 buffer now, and an
    // 800 x 600 window later if no other size is waiting or saved by then.
    if (pending) {
        display.lastWindowWidth = width;
        display.lastWindowHeight = height;
    } else if (!fullscreen) {
        width = display.lastWindowWidth;
        height = display.lastWindowHeight;
    }

    if (fullscreen) {
        if (!wasFullscreen) Window_ShowFullscreen(true);
        if (window.screenWidth > 0 && window.screenHeight > 0) {
            width = window.screenWidth;
            height = window.screenHeight;
        } else {
            width = display.windowWidth;
            height = display.windowHeight;
        }
    } else if (wasFullscreen) {
        Window_ShowFullscreen(false);
    }
    // A change to the size the window has already neither moves nor centres it.
    const bool sameSize = wasFullscreen == fullscreen && width == display.windowWidth && height == display.windowHeight;
    Window_SetBackBufferSize(width, height);
    if (!sameSize) {
        OutputConsole->Output(fullscreen ? "Resizing fullscreen window...\n" : "Resizing window...\n");
        if (!fullscreen) {
            Window_ResizeClient(width, height);
            Window_CentreClient(width, height);
        }
    }
    GR_D3D_ResizeSwapChain(width, height);

    // The clears that follow go to the new frame: the window's own buffer may have no surface while
    // the desktop is still carrying out the mode change.
    GR_RecreateBackbufferTexture();
    GR_SetRenderTarget(0, GR_BackbufferTexture());
    GR_SetRenderSize(width, height);
    GR_Clear(0, 1.0f, 0, kClearAll);
    // With -1 the tests for a positive size fail both here and in the step route, so this request
    // is not applied twice.
    change.pendingWidth = change.pendingHeight = -1;
    change.sizeChanged = false;
    return true;
}

void GR_StepWindowResize() { GR_D3D_ResizeWindowToPending(); }

void GR_D3D_ResizeWindowToPending() {
    const WindowState& window = Window_State();
    const DisplayChange& change = window.displayChange;
    if (window.fullscreen || !window.exists || change.pendingWidth <= 0 || change.pendingHeight <= 0) return;
    Window_ResizeClient(change.pendingWidth, change.pendingHeight);
    GR_SetRenderSize(change.pendingWidth, change.pendingHeight);
}
