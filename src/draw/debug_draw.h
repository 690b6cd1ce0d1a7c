#pragma once

#include <cstdint>

#include "foundation/matrix.h"
#include "graphics/device/vertex_batch.h"

// The engine's own diagnostic drawing over the finished frame (the frame display and menu, the
// audio views, the virtual keys): a pass in back-buffer pixels, the built-in bitmap font of the
// embedded-image directory with plain, outlined, centred and wrapped text, and filled rectangles,
// all written into the vertex batch as 24-byte vertices with the colour word as given (alpha in the
// top byte). Game thread only.

using Vertex2D = TexturedVertex;

// An x that centres every line of wrapped text within the drawing width less 4.
constexpr float kDebugTextCentred = static_cast<float>(0x78563993);
// The formatting buffer of the text helpers; longer formatted text is cut to 2,047 characters.
constexpr int32_t kDebugTextBufferBytes = 2048;

// The overlay's saved state: one slot, since passes come in pairs within a frame and never nest.
struct DebugDrawState {
    int32_t fontTexture = -1;                // the font sheet's engine-owned texture slot, -1 for none
    const void* fontDevice = nullptr;        // that slot's texture as made, to tell it is still ours
    int32_t lineHeight = 16;                 // the '@' glyph's height + 2
    bool open = false;                       // between begin and end
    uint32_t savedStates[4] = {};            // z test, cull mode, lighting, fog (debug_draw.cpp)
    Matrix44 savedView = kMatrixIdentity;
    Matrix44 savedProjection = kMatrixIdentity;
    int32_t savedViewport[4] = {};
    bool savedOrthographic = true;
    float savedNear = 1.0f, savedFar = 32000.0f;
};
DebugDrawState& DebugDraw_State();
// The saved slot and the line height back to their start; the font is the device's, kept.
void DebugDraw_Reset();

// When the graphics device is ready: the font made unless it is, the line height set.
void DebugDraw_Init();
int32_t DebugDraw_LineHeight();

// Opens a pass: the GPU state pushed, the viewport the whole back buffer, positions from now on
// back-buffer pixels from the top-left corner with y growing downward, no depth test, culling or fog, blending on, the font bound.
void DebugOverlay_Begin();
// Closes it: the viewport, view and projection of before, the world matrix the identity, the GPU state popped.
void DebugOverlay_End();

// Draws at most `max` characters scaled by (sx, sy); answers the pen's advance in whole pixels.
// Tabs move the pen to the next multiple of 64; spaces, control characters and characters from 137
// up draw nothing (the last two advance by the space's width).
int32_t DebugFont_DrawText(float x, float y, float sx, float sy, uint32_t colour, const char* text, int32_t max);
// The sum of the advances of at most `max` characters, at scale 1.
int32_t DebugDraw_TextWidth(const char* text, int32_t max);

// printf-formatted, at scale 1; each answers the advance.
int32_t DebugDraw_Text(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Four outline copies one pixel off diagonally, then the text; 0 for a null format, else the
// advance + 2.
int32_t DebugDraw_TextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Outlined, centred on the drawing width (starting left of 0 when wider); the text is the format.
void DebugDraw_TextCentred(float y, uint32_t outline, uint32_t colour, const char* text);
// Plain, centred on the given width.
int32_t DebugDraw_TextCentredf(float y, int32_t areaWidth, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Word-wrapped within the drawing width less 4, one line height apart, outlined unless the outline
// colour is 0; answers the last line's width.
int32_t DebugDraw_TextWrapped(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// The same with a format kept scrambled in the program (each byte XORed with the mask), so its
// text does not show in the binary; also adds the lines it drew to `lines` when not null.
constexpr uint8_t kDebugTextScrambleMask = 0x5A;
int32_t DebugDraw_TextWrappedScrambled(float x, float y, uint32_t outline, uint32_t colour, int32_t* lines,
                                       const char* scrambled, ...);

void DebugDraw_Rectangle(float x, float y, float w, float h, uint32_t colour);
// The font's texture (made when missing); null without a device.
CDeviceTexture* DebugDraw_BindFont();
