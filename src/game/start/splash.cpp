/*
 * Draws the start-up image in five frames and then frees its texture. ShowSplash drives the loop:
 * each pass calls Splash_DrawFrame, which gets the texture from SplashTexture, places it with
 * Splash_Fit and draws it stretched. The texture id is kept in g_splash between frames, so it has
 * to be released by a call with a negative frame number at the end.
 */
#include "game/start/splash.h"

#include <chrono>
#include <thread>

#include "assets/textures/embedded_textures.h"
#include "assets/textures/texture_table.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "game/frame/process_messages.h"
#include "game/package/gen8_header.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/view.h"
#include "graphics/textures/texture_create.h"
#include "graphics/textures/texture_draw.h"

namespace {

// The splash's texture while the five frames are shown, and the frames drawn in this process: from
// the second on, each is held for half a second.
struct SplashState {
    int32_t texture = -1;
    // Freeing the texture does not reset this, so a later splash in the same process waits on its
    // first frame too.
    int32_t framesDrawn = 0;
};

SplashState g_splash;

// The built-in loading image when the game asks for it, else "splash.png" from the game's folder
// (the texture keeps its own copy), once.
int32_t SplashTexture() {
    if (g_splash.texture != -1) return g_splash.texture;
    // The header flag wins: with it set, "splash.png" is not looked at even when it exists.
    if ((g_GameHeader.infoFlags & INFO_SPLASH) != 0) {
        g_splash.texture = EmbeddedTexture_CreateId(kEmbeddedLoadingImage);
        return g_splash.texture;
    }
    int32_t size = 0;
    uint8_t* file = LoadBundleFile("splash.png", &size);
    // The failure is not remembered, so the next frame looks for the file again.
    if (file == nullptr) return -1;
    g_splash.texture = Texture_CreateFromImageData(file, static_cast<uint32_t>(size));
    MemoryManager_Free(file);
    return g_splash.texture;
}

} // namespace

bool Splash_IsWanted() {
    return (g_GameHeader.infoFlags & INFO_SPLASH) != 0 || BundleFileExists("splash.png");
}

// Both heights must be non-zero, and so must the image's width; Splash_DrawFrame checks the sizes
// before it calls.
SplashRect Splash_Fit(double width, double height, double imageWidth, double imageHeight) {
    double window = width / height;
    double image = imageWidth / imageHeight;
    // Window wider than the image: 1600x900 with an 800x600 image gives 1.333 / 1.778 = 0.75, so
    // each side margin is 0.125 and the image covers 1200x900.
    if (window > image) {
        double margin = (1.0 - image / window) / 2.0;
        return SplashRect{margin, 0.0, 1.0 - margin, 1.0};
    }
    // Window narrower than the image: 800x800 with a 2:1 image gives 0.5, so the top and bottom
    // margins are 0.25 and the image covers 800x400.
    if (window < image) {
        double margin = (1.0 - window / image) / 2.0;
        return SplashRect{0.0, margin, 1.0, 1.0 - margin};
    }
    return SplashRect{0.0, 0.0, 1.0, 1.0};
}

void Splash_DrawFrame(int32_t n) {
    if (n < 0) {
        Texture_Free(g_splash.texture);
        g_splash.texture = -1;
        return;
    }
    const int32_t texture = SplashTexture();
    const TextureEntry* entry = Texture_GetEntry(texture);
    if (entry == nullptr || entry->width <= 0 || entry->height <= 0) return;
    const GR_Display& display = GR_GetDisplay();
    const double width = display.windowWidth, height = display.windowHeight;
    if (width <= 0 || height <= 0) return;
    const SplashRect fit = Splash_Fit(width, height, entry->width, entry->height);
    // The view is measured in window pixels, which is why the fractions are multiplied by the
    // window's size below.
    GR_SetView2D(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
    Texture_DrawStretched(texture, static_cast<float>(fit.left * width), static_cast<float>(fit.top * height),
                          static_cast<float>((fit.right - fit.left) * width),
                          static_cast<float>((fit.bottom - fit.top) * height), 0xFFFFFF, 1.0f);
    // The first splash of a process waits four times (2 seconds in all), a later one five times
    // (2.5 seconds).
    if (g_splash.framesDrawn++ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

void ShowSplash() {
    if (!Splash_IsWanted()) return;
    // The image is stretched to the window: filtered, whatever the game draws with.
    const bool interpolation = GR_GetTextureInterpolation();
    GPUState_SetTextureInterpolation(true);
    for (int32_t frame = 0; frame < 5; ++frame) {
        GR_BeginFrame();
        GR_Clear(0xFF000000u, 1.0f, 0, kClearAll);
        Splash_DrawFrame(frame);
        GR_EndFrame(true);
        ProcessMessages();
        GR_FlushBatch();
    }
    // Puts back the setting read before the loop, so the game does not inherit the splash's
    // filtering.
    GPUState_SetTextureInterpolation(interpolation);
    Splash_DrawFrame(-1);
}
