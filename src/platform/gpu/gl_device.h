#pragma once

#include "platform/gpu/graphics_device_layer.h"

// The graphics device over OpenGL 3.3 core (through libepoxy) in the main window of the SDL back
// end: render targets as framebuffer objects whose clip control keeps them top-row-first, the
// window's own buffer drawn bottom-row-first, built-in programs in GLSL 330, one vertex-array object
// for each built-in vertex format, vertex buffers mapped unsynchronised or invalidated.
extern const GraphicsDeviceLayer GlGraphicsDeviceLayer;
