#pragma once

#include <cstdint>

struct CDeviceTexture;

// The graphics device over the device layer (src/platform/gpu): made by start-up once the main
// window exists, finished at shut-down, and framing each drawn frame: every frame is drawn into the
// back-buffer texture, which the present copies onto the window (one framebuffer copy where the
// sizes match, else one quad).

// The device-level record.
struct GR_Display {
    bool device = false;        // a device exists
    uint32_t startFlags = 0;    // the header's info flags
    int32_t swapWidth = 0;      // the window buffer's size, as last made
    int32_t swapHeight = 0;
    int32_t windowWidth = 0;    // the window's client size
    int32_t windowHeight = 0;
    uint32_t msaaSupported = 0; // sample counts 2, 4, 8, 16 both colour and depth take (display_aa)
    int32_t msaaLevel = 0;      // the back-buffer texture's asked-for samples (0 none)
    bool vsync = false;
    bool deviceLostLatched = false; // a lost device was reported: further failures are silent
    int32_t sceneOpen = 0;
    bool windowShown = false;   // the first present has shown the window
    int64_t presentTime = 0;    // microseconds the last frame's present took
    int32_t whiteTexture = -1;  // texture id of the 1 x 1 white texture of the primitives
    bool interpolate = false;   // header bit 3: filter between texels
    bool keepAspect = false;    // header bit 4
    int32_t lastWindowWidth = 640; // the last windowed client size, which a window change without
    int32_t lastWindowHeight = 480; // a size asked for goes back to
};

// Info flag bits the device reads.
constexpr uint32_t kStartFullscreen = 0x1;
constexpr uint32_t kStartVsync = 0x2;
constexpr uint32_t kStartInterpolate = 0x8;
constexpr uint32_t kStartKeepAspect = 0x10;
constexpr uint32_t kStartShowOnce = 0x4000; // the first present shows the window once, not ten times

const GR_Display& GR_GetDisplay();
bool GR_D3D_HasDevice();

// False, with a line on the output console naming what is missing, when no device can be made;
// start-up ends there.
bool GR_D3D_Init(int32_t width, int32_t height, uint32_t infoFlags);
// Frees the engine's own textures and ends the device.
void GR_D3D_Finish();
// Releases what the device made (built-in textures, the batch, every texture's objects) and ends it.
void GR_D3D_Shutdown();
// Makes the device again after it was lost, with its built-in textures and shaders at the same
// sizes; textures remake their objects on their next use.
void GR_D3D_RecreateDevice();
// Opens the frame's scene; false when there is no device.
bool GR_BeginFrame();
// Closes the scene, then presents it, or with `present` false only paces the frame.
bool GR_EndFrame(bool present);
void GR_BeginScene();
void GR_EndScene();
bool GR_D3D_Present();
bool GR_PresentImmediate();
// The window's buffer takes the window's new client size (the same size makes it again all the
// same), and the device's viewport covers it.
void GR_D3D_ResizeSwapChain(int32_t width, int32_t height);
// The device record, for the window change that rewrites its sizes.
GR_Display& GR_D3D_DisplayRecord();
// Copies the back-buffer texture onto the window's buffer: one framebuffer copy where the device
// has one and the sizes match, else a textured pass.
void GR_D3D_BlitFrame();
// Level 0 of one device texture copied whole into another by the device (same size and format, no
// filtering, blending or shader); false, nothing done, where the device cannot.
bool GR_D3D_CopyTexture(CDeviceTexture* from, CDeviceTexture* to);
// Reports the error the device recorded since the last check, naming the call and its place.
void GR_D3D_CheckResult(const char* call, const char* file, int line);

// The back buffer's size in pixels; 0 by 0 while there is no device.
void GR_GetBackBufferSize(int32_t* width, int32_t* height);
int32_t GR_GetBackbufferWidth();
int32_t GR_GetBackbufferHeight();
uint32_t GR_D3D_GetMultisampleSupport();
int32_t GR_D3D_GetMultisampleLevel();
// The level is kept when it names a supported count, else 0.
void GR_D3D_SetMultisampleLevel(int32_t level);
void GR_D3D_SetVsync(bool on);
bool GR_D3D_ShadersSupported();
