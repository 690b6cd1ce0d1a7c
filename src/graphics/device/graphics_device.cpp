/*
 * Makes, remakes and ends the graphics device, and carries each drawn frame from its opening to
 * the window. The functions share g_display, which GR_D3D_Init fills and GR_D3D_Finish empties;
 * while its device flag is false, GR_BeginFrame and GR_EndFrame return false and draw nothing. A
 * frame runs from GR_BeginFrame through the drawing to GR_EndFrame, which closes the scene and
 * then either presents it, by way of GR_D3D_BlitFrame and the layer's present, or just paces it.
 * Device errors end in GR_D3D_CheckResult, where a lost context sets a latch that
 * GR_D3D_RecreateDevice clears.
 */
#include "graphics/device/graphics_device.h"

#include <cstdio>
#include <cstring>

#include "assets/textures/device_texture.h"
#include "assets/textures/texture_table.h"
#include "foundation/run/foundation_hooks.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "foundation/timing_markers.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/frame_pacer.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/graphics_floor_hooks.h"
#include "graphics/shaders/shader_programs.h"
#include "graphics/shaders/vertex_buffers.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/state_manager.h"
#include "graphics/state/view.h"
#include "platform/gpu/graphics_device_layer.h"
#include "system/window/error_message_box.h"
#include "system/window/main_window.h"
#include "system/window/native_handles.h"

namespace {

GR_Display g_display;

// GL's answer for a lost context.
constexpr uint32_t kContextLost = 0x0507;

void SetWholeViewport() { GR_D3D_SetViewport(0, 0, g_display.windowWidth, g_display.windowHeight); }

// Holds what belongs to the device itself, so both GR_D3D_Init and GR_D3D_RecreateDevice run it,
// and only after the layer's init has succeeded. The sample counts are asked for again here
// because they are the new device's answer, not a setting.
void MakeDeviceObjects() {
    GR_UpdateMaxTextureSize();
    GR_RecreateBuiltinTextures();
    GR_D3D_CreateBuiltinShaders();
    Shaders_RecreateDevice();
    // A new device has none of the state objects: the first draw builds every group.
    StateManager_RaiseDirty(~uint32_t{0});
    StateManager_ForgetHanded();
    g_display.msaaSupported = GraphicsDeviceLayer_Get()->sampleCounts();
}

void ShowWindowAtFirstPresent() {
    if (g_display.windowShown) return;
    // Start flags of 0x4002 contain 0x4000 and give one pass; 0x2 alone gives ten, each followed
    // by the program's wait hook if one is installed.
    const int32_t times = (g_display.startFlags & kStartShowOnce) != 0 ? 1 : 10;
    for (int32_t i = 0; i < times; ++i) {
        Window_Show();
        if (FoundationHooks_Get().programWait != nullptr) FoundationHooks_Get().programWait();
    }
    g_display.windowShown = true;
}

} // namespace

const GR_Display& GR_GetDisplay() { return g_display; }
GR_Display& GR_D3D_DisplayRecord() { return g_display; }
bool GR_D3D_HasDevice() { return g_display.device; }

// On failure the record goes back to its defaults, so GR_D3D_HasDevice stays false and the frame
// calls do nothing. The layer is initialised before anything that needs a device, and the sizes
// are recorded before the viewport and view that are derived from them.
bool GR_D3D_Init(int32_t width, int32_t height, uint32_t infoFlags) {
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    g_display = GR_Display{};
    g_display.startFlags = infoFlags;
    g_display.vsync = (infoFlags & kStartVsync) != 0;
    g_display.interpolate = (infoFlags & kStartInterpolate) != 0;
    g_display.keepAspect = (infoFlags & kStartKeepAspect) != 0;
    if (!layer->init(width, height, infoFlags)) {
        OutputConsole->Output("Cannot make the graphics device (%s): OpenGL 3.3 core with ARB_clip_control is needed\n",
                              layer->failure());
        g_display = GR_Display{};
        return false;
    }
    // Raised before the objects and first states are made: GR_D3D_SetTexture and
    // GR_BindRenderTargets return early while this is false.
    g_display.device = true;
    Window_State().keepAspect = g_display.keepAspect;
    GR_FramePacer_DeviceMade();
    // Taken before full screen overwrites width and height. Started at 640 by 480 on a 1920 by
    // 1080 screen, these stay 640 and 480 while the swap and window sizes become 1920 and 1080.
    g_display.lastWindowWidth = width;
    g_display.lastWindowHeight = height;
    // A start in full screen covers the desktop at its own mode; the window's size from the header
    // is what the return to the window restores.
    const WindowState& window = Window_State();
    if ((infoFlags & kStartFullscreen) != 0 && window.screenWidth > 0 && window.screenHeight > 0) {
        Window_ShowFullscreen(true);
        width = window.screenWidth;
        height = window.screenHeight;
    }
    g_display.swapWidth = g_display.windowWidth = width;
    g_display.swapHeight = g_display.windowHeight = height;
    Window_SetBackBufferSize(width, height);
    GraphicsView& view = GraphicsState_Get().view;
    view.renderWidth = width;
    view.renderHeight = height;
    MakeDeviceObjects();
    // The first clear is a whole-window one: the device's viewport starts over the window.
    SetWholeViewport();
    GR_SetMatrix(kMatrixWorld, &kMatrixIdentity);
    GPUState_Reset();
    GPUState_Apply();
    GR_Clear(0, 1.0f, 0, kClearAll);
    GR_FlushBatch();
    GR_SetViewport(0, 0, g_display.windowWidth, g_display.windowHeight);
    // One view unit is one window pixel to begin with, with no rotation.
    GR_SetView2D(0.0f, 0.0f, static_cast<float>(g_display.windowWidth), static_cast<float>(g_display.windowHeight), 0.0f);
    // GR_D3D_RecreateDevice does not come through here, so the texture id in the record has to
    // outlive a lost device.
    if (g_display.whiteTexture == -1) {
        const uint32_t white = 0xFFFFFFFFu;
        g_display.whiteTexture = Texture_AddDevice(GR_Texture_CreateFromPixels(&white, 1, 1, nullptr), true);
    }
    // The null device draws nothing, so nothing would show the window at a first present: it is
    // shown as soon as the device exists.
    if (layer == &NullGraphicsDeviceLayer) {
        Window_Show();
        g_display.windowShown = true;
    }
    return true;
}

// Everything made on the device is released before finish ends it, since the objects cannot be
// freed through a device that is gone. The records on the program's side are left alone;
// GR_D3D_Finish resets those.
void GR_D3D_Shutdown() {
    GR_FreeBuiltinTextures();
    VertexBuffer_ReleaseDeviceCopies();
    VertexBatch_Release();
    Shaders_ReleaseDevice();
    StateManager_ReleaseAll();
    DeviceTexture_ReleaseAllObjects();
    GraphicsDeviceLayer_Get()->finish();
    NativeHandles_Withdraw();
}

// The order matters. Freeing surfaces gives back slots of the texture table and may pop render
// targets, which needs the device flag still set, so it comes before the table and the shutdown.
// The record is cleared last.
void GR_D3D_Finish() {
    if (!g_display.device) return;
    // Surfaces are render targets of this device: scripts find them gone and make them again.
    Surface_FreeAll();
    // The table keeps no slot for the engine's textures once the device is gone.
    TextureTable_FreeAll();
    GR_D3D_Shutdown();
    VertexBatch_Reset();
    DeviceTextures_Reset();
    RenderTargets_Reset();
    StateManager_Reset();
    g_display = GR_Display{};
    Window_SetBackBufferSize(0, 0);
}

// Unlike GR_D3D_Finish, this keeps the surface table, the texture table and the recorded sizes,
// and drops just the device's objects. If the layer cannot start again the device flag falls, and
// later calls here return at once.
void GR_D3D_RecreateDevice() {
    if (!g_display.device) return;
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    GR_FreeBuiltinTextures();
    VertexBuffer_ReleaseDeviceCopies();
    VertexBatch_Release();
    Shaders_ReleaseDevice();
    DeviceTexture_ReleaseAllObjects();
    StateManager_ReleaseAll();
    layer->finish();
    // Cleared ahead of init so that errors of the new device are reported again.
    g_display.deviceLostLatched = false;
    if (!layer->init(g_display.swapWidth, g_display.swapHeight, g_display.startFlags)) {
        OutputConsole->Output("Cannot make the graphics device again (%s)\n", layer->failure());
        g_display.device = false;
        return;
    }
    GR_FramePacer_DeviceMade();
    MakeDeviceObjects();
    SetWholeViewport();
}

bool GR_BeginFrame() {
    if (!g_display.device) return false;
    GR_BeginScene();
    return true;
}

bool GR_EndFrame(bool present) {
    if (!g_display.device) return false;
    GR_EndScene();
    if (present) {
        const int64_t start = Timing_Time();
        GR_D3D_Present();
        // GR_D3D_Present zeroes pacingWait at its start, so what is subtracted belongs to this
        // frame. With 16000 microseconds spent in the present and 12000 of them waiting, 4000 are
        // recorded.
        g_display.presentTime = Timing_Time() - start - GR_GetFramePacer().pacingWait;
    } else {
        GR_D3D_PaceFrame();
        g_display.presentTime = 0;
    }
    return true;
}

void GR_BeginScene() {
    // A scene that is already open is left as it is, so GR_PresentImmediate may call this in the
    // middle of a frame.
    if (g_display.sceneOpen != 0 || !g_display.device) return;
    GR_ResetTextureStages();
    // Slot 0 also decides the depth buffer, so this one call gives the scene both its colour and
    // its depth target.
    GR_SetRenderTarget(0, GR_BackbufferTexture());
    g_display.sceneOpen = 1;
    TimingBars_BeginFrame();
}

void GR_EndScene() {
    if (g_display.sceneOpen == 0) return;
    if (g_display.device) {
        // The debug overlay draws over the finished frame, in the frame's own batch.
        if (GraphicsFloorHooks_Get().sceneClosing != nullptr) GraphicsFloorHooks_Get().sceneClosing();
        GR_FlushBatch();
        VertexBatch_EndFrame();
    }
    // Cleared even when the device is gone; otherwise GR_BeginScene would take the old scene for
    // an open one and never start another.
    g_display.sceneOpen = 0;
}

// Nothing is presented in the frame whose window change the next tick applies: what it drew has
// the old size.
bool GR_D3D_Present() {
    ShowWindowAtFirstPresent();
    GR_D3D_BlitFrame();
    // Zeroed here so that a frame whose present is skipped below does not leave an older wait for
    // GR_EndFrame to subtract.
    GR_GetFramePacer().pacingWait = 0;
    if (Window_State().displayChange.countdown != 1) {
        GR_D3D_ApplySwapInterval(GR_D3D_ChooseSyncInterval());
        GraphicsDeviceLayer_Get()->present();
        GR_D3D_CheckResult("", __FILE__, __LINE__);
    }
    GR_D3D_TrackRefreshRate();
    return true;
}

// If the caller had a scene open, it is that scene which gets closed and shown. No scene is open
// on return, so drawing more needs another GR_BeginScene.
bool GR_PresentImmediate() {
    GR_BeginScene();
    GR_EndScene();
    GR_D3D_Present();
    return true;
}

// The back-buffer texture is top-row-first and the window's buffer bottom-row-first; the device
// layer turns clip space for the window, so the quad is the same one a top-row-first target takes.
// The copy is made with the device's own states, set straight in the device's copy and put back
// after; the game's state record is not touched.
void GR_D3D_BlitFrame() {
    if (!g_display.device) return;
    // Draws still queued must reach the back-buffer texture before it is copied.
    GR_FlushBatch();
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    CDeviceTexture* frame = GR_BackbufferTexture();
    // The direct copy needs exactly equal sizes, as it does no scaling. A 1280 by 720 frame for a
    // 1920 by 1080 window, or a layer call that returns false, goes on to the quad below, which
    // stretches.
    if (layer->presentTexture != nullptr && frame != nullptr && frame->objects != nullptr &&
        frame->width == g_display.swapWidth && frame->height == g_display.swapHeight &&
        layer->presentTexture(frame->objects->gpu))
        return;
    GR_PushRenderTarget();
    // With the four slots empty no texture is bound as a target, which is how drawing reaches the
    // window's own buffer. The level pushed above keeps the caller's targets for the pop at the
    // end.
    for (int32_t slot = 0; slot < kRenderTargetSlots; ++slot) GR_SetRenderTarget(slot, nullptr);
    // Identity matrices let the quad's corners be given directly as clip-space positions from -1
    // to 1.
    Matrix44 saved[3];
    for (int32_t slot = 0; slot < 3; ++slot) {
        GR_GetMatrix(slot, &saved[slot]);
        GR_SetMatrixAndInvalidate(slot, &kMatrixIdentity);
    }
    // Blending is changed ahead of the save, so its return is not left to the restore: it is set
    // to 1 by hand after StateManager_RestoreValues.
    GR_D3D_SetRenderState(RS_BLENDENABLE, 0);
    StateManager_SaveValues();
    GR_D3D_SetRenderState(RS_COLORWRITEENABLE, 15);
    GR_D3D_SetRenderState(RS_ALPHATESTENABLE, 0);
    GR_D3D_SetRenderState(RS_CULLMODE, 0);
    GR_D3D_SetRenderState(RS_ZTESTENABLE, 0);
    GR_D3D_SetViewport(0, 0, g_display.swapWidth, g_display.swapHeight);
    auto* vertices = static_cast<TexturedVertex*>(
        GR_AllocVerts(kPrimitiveTriangleStrip, GR_BackbufferTexture(), kVertexFormatTextured, 4));
    // Each corner gives its texture place, an opaque white colour and its position. The lower edge
    // takes 1 and the upper edge 0 as vertical texture place, because the texture's first row is
    // the top one.
    vertices[0] = {0.0f, 1.0f, 0xFFFFFFFFu, -1.0f, -1.0f, 0.0f};
    vertices[1] = {0.0f, 0.0f, 0xFFFFFFFFu, -1.0f, 1.0f, 0.0f};
    vertices[2] = {1.0f, 1.0f, 0xFFFFFFFFu, 1.0f, -1.0f, 0.0f};
    vertices[3] = {1.0f, 0.0f, 0xFFFFFFFFu, 1.0f, 1.0f, 0.0f};
    // The quad has to be drawn while the states and matrices above still hold; flushed later, it
    // would use the restored ones.
    GR_FlushBatch();
    for (int32_t slot = 0; slot < 3; ++slot) GR_SetMatrixAndInvalidate(slot, &saved[slot]);
    StateManager_RestoreValues();
    GR_D3D_SetRenderState(RS_BLENDENABLE, 1);
    SetWholeViewport();
    GR_PopRenderTarget();
}

bool GR_D3D_CopyTexture(CDeviceTexture* from, CDeviceTexture* to) {
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    if (!g_display.device || layer->copyTexture == nullptr || from == nullptr || to == nullptr) return false;
    GR_Texture_Prepare(from, false, -1);
    GR_Texture_Prepare(to, false, -1);
    if (from->objects == nullptr || to->objects == nullptr) return false;
    // Preparing may make missing objects, so they are checked after it. The flush then lands
    // queued drawing into the source before its pixels are copied.
    GR_FlushBatch();
    return layer->copyTexture(from->objects->gpu, to->objects->gpu);
}

// Records the new sizes even without a device; the viewport alone needs one. The resizing flag is
// up just while the sizes change.
void GR_D3D_ResizeSwapChain(int32_t width, int32_t height) {
    OutputConsole->Output("Resizing swap chain...\n");
    WindowState& window = Window_State();
    window.swapChainResizing = true;
    g_display.swapWidth = g_display.windowWidth = width;
    g_display.swapHeight = g_display.windowHeight = height;
    window.swapChainResizing = false;
    if (g_display.device) SetWholeViewport();
}

void GR_D3D_CheckResult(const char* call, const char* file, int line) {
    const uint32_t error = GraphicsDeviceLayer_Get()->takeError();
    if (error == 0 || g_display.deviceLostLatched) return;
    const char* slash = std::strrchr(file, '/');
    const char* backslash = std::strrchr(file, '\\');
    // Keeps the part from the last separator on, separator included: "src/graphics/a.cpp" gives
    // "/a.cpp", and a path without one is kept whole.
    const char* name = slash > backslash ? slash : backslash != nullptr ? backslash : file;
    char text[1024];
    int length = std::snprintf(text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                               error, call, line, name);
    // A lost context goes to the console and sets the latch, so the calls that fail after it do
    // not each raise a message box.
    if (error == kContextLost) {
        g_display.deviceLostLatched = true;
        // snprintf returns the length the full text would have had, so a value of 1024 or more
        // means it was cut and there is no room to append.
        if (length > 0 && static_cast<size_t>(length) < sizeof text)
            std::snprintf(text + length, sizeof text - length, "\nDevice lost - reason: 0x%x\n", error);
        OutputConsole->Output("%s", text);
        return;
    }
    ShowErrorMessageBox(text);
}

// These sizes come from the window's record, which GR_D3D_Init sets and GR_D3D_Finish puts back to
// 0 by 0, not from g_display.
void GR_GetBackBufferSize(int32_t* width, int32_t* height) { Window_GetBackBufferSize(width, height); }

int32_t GR_GetBackbufferWidth() {
    int32_t width, height;
    Window_GetBackBufferSize(&width, &height);
    return width;
}

int32_t GR_GetBackbufferHeight() {
    int32_t width, height;
    Window_GetBackBufferSize(&width, &height);
    return height;
}

uint32_t GR_D3D_GetMultisampleSupport() { return g_display.msaaSupported; }
int32_t GR_D3D_GetMultisampleLevel() { return g_display.msaaLevel; }

void GR_D3D_SetMultisampleLevel(int32_t level) {
    // The mask uses each sample count as its own bit. With 2, 4 and 8 supported it is 14, so 4 is
    // kept and 16 becomes 0.
    g_display.msaaLevel = level != 0 && (static_cast<uint32_t>(level) & g_display.msaaSupported) != 0 ? level : 0;
}

// Just recorded: the swap interval is chosen and applied anew at each present.
void GR_D3D_SetVsync(bool on) { g_display.vsync = on; }
bool GR_D3D_ShadersSupported() { return true; }
