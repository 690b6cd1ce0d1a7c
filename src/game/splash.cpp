#include "game/splash.h"

#include "foundation/file_areas.h"
#include "game/package/gen8_header.h"
#include "game/process_messages.h"
#include "graphics/graphics_device.h"

bool Splash_IsWanted() {
    return (g_GameHeader.infoFlags & INFO_SPLASH) != 0 || BundleFileExists("splash.png");
}

SplashRect Splash_Fit(double width, double height, double imageWidth, double imageHeight) {
    double window = width / height;
    double image = imageWidth / imageHeight;
    if (window > image) {
        double margin = (1.0 - image / window) / 2.0;
        return SplashRect{margin, 0.0, 1.0 - margin, 1.0};
    }
    if (window < image) {
        double margin = (1.0 - window / image) / 2.0;
        return SplashRect{0.0, margin, 1.0, 1.0 - margin};
    }
    return SplashRect{0.0, 0.0, 1.0, 1.0};
}

void Splash_DrawFrame(int32_t /*n*/) {
    // The splash becomes a texture and a quad once textures exist; until then there is no image,
    // so nothing is drawn and the frames do not wait.
}

void ShowSplash() {
    if (!Splash_IsWanted()) return;
    for (int32_t frame = 0; frame < 5; ++frame) {
        GR_BeginFrame();
        Splash_DrawFrame(frame);
        GR_EndFrame(true);
        ProcessMessages();
    }
    Splash_DrawFrame(-1);
}
