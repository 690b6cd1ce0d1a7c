#pragma once

// The graphics and particle built-in families: each registrar adds its family's table with
// `Function_AddTable`, in its fixed order, when InitVTLFunctions calls it. The particle registrar
// stands with its family (builtins_particles.cpp).

// The drawing, text, font, skeleton, sprite, surface and texture built-ins, with the window,
// display and colour-component names (graphics_registrar.cpp); most of the names draw, and the
// window's routines stay with the window (src/system/window/builtins_window.h).
void RegisterGraphicsFunctions();

// The particle system built-ins.
void RegisterParticleFunctions();
