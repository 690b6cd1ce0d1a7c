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
// process's first for half a second: the built-in loading image when the header's info flags ask
// for it, else "splash.png". A negative n frees the splash's texture (the built-in image's too: its
// data stays in the program, and a later pass makes the texture again). Without an image nothing
// is drawn and no time passes.
void Splash_DrawFrame(int32_t n);

// The five splash frames, when a splash is wanted, with texture filtering on while they show.
void ShowSplash();
