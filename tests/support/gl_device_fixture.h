#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/device/vertex_batch.h"
#include "platform/window/window_layer.h"

struct CDeviceTexture;

// A test that draws: a hidden SDL window under the offscreen video driver (Mesa's llvmpipe) and the
// GL device in it, made by each test and finished by it, so that a suite's tests stand alone in
// any order, each from the graphics state's start (identity matrices, default states, no lights).
// llvmpipe starts threads for each context, so it is asked for few; targets stay tiny.
class GlDeviceTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the window and the device (the window's client size is the back buffer's). With
    // `clipSpace`, view and projection become the identity, so that vertices are given in clip
    // space (y = 1 at the top); else the device's 2-D view of the window stays.
    void MakeDevice(int32_t width, int32_t height, uint32_t infoFlags, bool clipSpace = true);
    // Ends the device and the window before the test does, so that the test may then run outside
    // tools: nothing forks while a GL context lives. The test's end then has nothing left to end.
    void FinishDevice();
    // The whole of a texture's level 0, as read back.
    std::vector<uint32_t> Pixels(CDeviceTexture* texture);
    // The times the window was shown.
    static int32_t Shows();

private:
    bool m_made = false;
    bool m_finished = false;
    WindowLayer m_window{};
};

// The built-in vertex format of 16 bytes, as callers of the batch write it (vertex_batch.h has the
// textured one).
struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};

// The built-in vertex format of 36 bytes, which the lit program draws.
struct NormalVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};

// A rectangle as two triangles of one colour at depth z, written into six reserved vertices; the
// same reserved in the batch (not drawn until the batch ends); and the whole target (clip space -1
// to 1, y = 1 at the top) drawn at once.
void WriteRect(ColourVertex* v, float left, float top, float right, float bottom, uint32_t colour, float z = 0.0f);
void DrawRect(float left, float top, float right, float bottom, uint32_t colour, float z = 0.0f);
void FillQuad(uint32_t colour, float z = 0.0f);

// The 32-bit pixel of bytes red, green, blue and alpha: what reads back and what vertex colours hold.
constexpr uint32_t Rgba(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha = 255) {
    return red | green << 8 | blue << 16 | alpha << 24;
}
