#pragma once

#include <cstdint>

// The splash image shown during start-up: the engine's own (the header's info flag 0x10000) or
// "splash.png" from the game's folder, fitted into the window over five frames. Head-less runs
// show none.

bool Splash_IsWanted();

// Where an image of `imageWidth` x `imageHeight` lands in a window of `width` x `height`, as
// fractions of the window: the whole of the window's shorter side, centred on the other.
struct SplashRect {
    double left;
    double top;
    double right;
    double bottom;
};
SplashRect Splash_Fit(double width, double height, double imageWidth, double imageHeight);

// Draws frame n (0 to 4) of the splash, fitted into the window, holding each frame but the
// process's first for half a second; a negative n frees the splash image. Without an image (the
// engine's own comes with the built-in images) nothing is drawn and no time passes.
void Splash_DrawFrame(int32_t n);

// The five splash frames, when a splash is wanted.
void ShowSplash();
