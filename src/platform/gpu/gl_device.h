#pragma once

#include <cstdint>

#include "platform/gpu/graphics_device_layer.h"

// The graphics device over OpenGL 3.3 core (through libepoxy) in the main window of the SDL back
// end: render targets as framebuffer objects whose clip control keeps them top-row-first (8-bit ones
// stored blue first, as the window's own buffer is), the window's own buffer drawn
// bottom-row-first, built-in programs in GLSL 330, one vertex-array object for each built-in vertex
// format, vertex buffers mapped unsynchronised or invalidated.
extern const GraphicsDeviceLayer GlGraphicsDeviceLayer;

// What the back end has asked of GL since the device was made: clears (of targets and of the
// window), among them the window's clears that present a texture holding one colour, whole-texture
// blits (copies, presents, resolves), draws and, of the clears, those that cleared a depth and
// stencil buffer. Tests read it to see what a frame costs.
struct GlDeviceWork {
    int64_t clears = 0;
    int64_t presentClears = 0;
    int64_t blits = 0;
    int64_t draws = 0;
    int64_t depthClears = 0;
};
GlDeviceWork GlDevice_Work();
// The GL texture that holds a texture's pixels (0 for none), for tests that look at its storage
// through GL themselves.
uint32_t GlDevice_TextureName(const GpuTexture* texture);
