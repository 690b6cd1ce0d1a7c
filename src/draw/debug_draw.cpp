/*
 * Draws diagnostic text and rectangles as textured triangles in the vertex batch. The printf-style
 * helpers format into a fixed local buffer, then measure, centre or wrap the result, and the text
 * finally reaches DebugFont_DrawText, which writes two triangles per visible glyph. The shared
 * g_debugDraw holds the font texture, the line height and the view state that DebugOverlay_Begin
 * saves and DebugOverlay_End puts back. Begin and End must be paired, because a second Begin would
 * overwrite the saved values.
 */
#include "draw/debug_draw.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "assets/textures/embedded_textures.h"
#include "assets/textures/embedded_textures_data.h"
#include "assets/textures/texture_table.h"
#include "graphics/device/graphics_device.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/view.h"

namespace {

constexpr int32_t kFontSheetWidth = 256;
constexpr int32_t kFontSheetHeight = 128;
constexpr float kFontDepth = 0.7f;
constexpr int32_t kTabStop = 64;
constexpr int32_t kVerticesPerGlyph = 6;
constexpr int32_t kWrapMargin = 4;
// The states the overlay turns off while it draws, kept and put back after it (blending it turns on).
constexpr RenderStateId kOverlaySavedStates[] = {RS_ZTESTENABLE, RS_CULLMODE, RS_LIGHTINGENABLE, RS_FOGENABLE};
// Adding a state to the list without enlarging savedStates stops the build here rather than
// writing past the array in DebugOverlay_Begin.
static_assert(std::size(kOverlaySavedStates) == std::size(DebugDrawState{}.savedStates));

DebugDrawState g_debugDraw;

// A glyph record holds the x and y of its top-left corner on the font sheet, then its width and
// height in pixels. The width is also its advance.
const uint8_t* GlyphOf(uint8_t c) {
    if (c < kDebugFontFirst || c > kDebugFontLast) return nullptr;
    return kDebugFontGlyphs[c - kDebugFontFirst];
}

// Characters outside the table advance by the space's width, so a line never overlaps itself.
int32_t AdvanceOf(uint8_t c) {
    const uint8_t* glyph = GlyphOf(c);
    return glyph != nullptr ? glyph[2] : kDebugFontGlyphs[0][2];
}

// A slot number alone does not prove that the font is still there. The entry must also hold the
// same texture pointer that DebugDraw_BindFont recorded, otherwise the font is made again.
bool FontIsLive(const DebugDrawState& state) {
    if (state.fontTexture < 0) return false;
    const TextureEntry* entry = Texture_GetEntry(state.fontTexture);
    return entry != nullptr && entry->device != nullptr && entry->device == state.fontDevice;
}

int32_t DrawWidth() { return GR_GetBackbufferWidth(); }

// The pen's advance over `text` as the drawing moves it, tabs included.
float PenAdvance(const char* text, int32_t max, float start) {
    // The start is cut to a whole pixel, as DebugFont_DrawText does, so that both reach the same
    // tab stops.
    float pen = static_cast<float>(static_cast<int32_t>(start));
    for (int32_t i = 0; i < max && text[i] != '\0'; ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c == '\t') {
            // Rounds up to a multiple of 64: a pen at 10 moves to 64, and one already at 64 stays
            // there.
            pen = static_cast<float>(static_cast<int32_t>((pen + (kTabStop - 1)) / kTabStop) * kTabStop);
        } else {
            pen += static_cast<float>(AdvanceOf(c));
        }
    }
    return pen;
}

// Cut rather than overrun: vsnprintf stops at the buffer's end.
void FormatInto(char (&buffer)[kDebugTextBufferBytes], const char* format, va_list args) {
    // A formatting error gives an empty string, so the drawing never reads an unset buffer.
    if (vsnprintf(buffer, sizeof buffer, format, args) < 0) buffer[0] = '\0';
}

// The outline copies go first so that the text is drawn over them.
int32_t DrawOutlinedText(float x, float y, uint32_t outline, uint32_t colour, const char* text) {
    constexpr float kOffsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& offset : kOffsets) {
        DebugFont_DrawText(x + offset[0], y + offset[1], 1.0f, 1.0f, outline, text, kDebugTextBufferBytes);
    }
    return DebugFont_DrawText(x, y, 1.0f, 1.0f, colour, text, kDebugTextBufferBytes) + 2;
}

// An outline colour of 0 means no outline. The copies here are offset straight left, right, up and
// down, with the lower one 2 pixels away.
void DrawWrappedLine(float x, float y, uint32_t outline, uint32_t colour, const char* line, int32_t length) {
    if (outline != 0) {
        constexpr float kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 2}};
        for (const auto& offset : kOffsets) {
            DebugFont_DrawText(x + offset[0], y + offset[1], 1.0f, 1.0f, outline, line, length);
        }
    }
    DebugFont_DrawText(x, y, 1.0f, 1.0f, colour, line, length);
}

int32_t DrawWrapped(float x, float y, uint32_t outline, uint32_t colour, const char* text, int32_t* lines) {
    const int32_t limit = DrawWidth() - kWrapMargin;
    // This is an exact comparison, so callers must pass kDebugTextCentred unchanged.
    const bool centred = x == kDebugTextCentred;
    int32_t lastWidth = 0;
    // Spaces and newlines are skipped before each line, so several newlines in a row leave no
    // blank line, and text made only of them draws nothing and answers 0.
    const char* at = text;
    while (true) {
        while (*at == ' ' || *at == '\n') ++at;
        if (*at == '\0') break;
        // With a limit of 50 and every advance 10, "abcd efgh" is read up to the 'e', which would
        // reach 60. The line then goes back to the space at index 4 and draws "abcd"; the next one
        // skips that space and draws "efgh".
        int32_t width = 0, length = 0, breakAt = -1;
        while (at[length] != '\0' && at[length] != '\n') {
            const int32_t next = width + AdvanceOf(static_cast<uint8_t>(at[length]));
            // The first character is taken even when it is wider than the limit; otherwise the
            // outer loop would never move forward.
            if (next > limit && length > 0) break;
            if (at[length] == ' ') breakAt = length;
            width = next;
            ++length;
        }
        // Passing the limit ends the line at its last space; a line without one is cut where it stands.
        if (at[length] != '\0' && at[length] != '\n' && breakAt > 0) length = breakAt;
        // Measured again because the line may have been cut back to a space, which leaves `width`
        // too large.
        const int32_t lineWidth = static_cast<int32_t>(PenAdvance(at, length, 0.0f));
        const float lineX = centred ? static_cast<float>((limit - lineWidth) / 2) : x;
        DrawWrappedLine(lineX, y, outline, colour, at, length);
        lastWidth = lineWidth;
        y += static_cast<float>(g_debugDraw.lineHeight);
        if (lines != nullptr) ++*lines;
        at += length;
    }
    return lastWidth;
}

} // namespace

DebugDrawState& DebugDraw_State() { return g_debugDraw; }

void DebugDraw_Reset() {
    const int32_t texture = g_debugDraw.fontTexture;
    const void* device = g_debugDraw.fontDevice;
    g_debugDraw = DebugDrawState{};
    g_debugDraw.fontTexture = texture;
    g_debugDraw.fontDevice = device;
    // The fresh state has the default line height, so it is worked out again here. '@' must stay
    // in the glyph table, because the result of GlyphOf is used without a null check.
    g_debugDraw.lineHeight = GlyphOf('@')[3] + 2;
}

void DebugDraw_Init() {
    DebugDraw_BindFont();
    g_debugDraw.lineHeight = GlyphOf('@')[3] + 2;
}

int32_t DebugDraw_LineHeight() { return g_debugDraw.lineHeight; }

// When creation fails the slot stays negative, so the next call tries again.
CDeviceTexture* DebugDraw_BindFont() {
    if (!FontIsLive(g_debugDraw)) {
        g_debugDraw.fontTexture = EmbeddedTexture_CreateId(kEmbeddedDebugFontSheet);
        const TextureEntry* entry = g_debugDraw.fontTexture >= 0 ? Texture_GetEntry(g_debugDraw.fontTexture) : nullptr;
        g_debugDraw.fontDevice = entry != nullptr ? entry->device : nullptr;
    }
    return g_debugDraw.fontTexture >= 0 ? Texture_GetDevice(g_debugDraw.fontTexture) : nullptr;
}

void DebugOverlay_Begin() {
    DebugDrawState& state = g_debugDraw;
    // Geometry already in the batch must be drawn under the old state and matrices, so it goes out
    // before anything changes.
    GR_FlushBatch();
    GPUState_Push();
    for (size_t i = 0; i < std::size(kOverlaySavedStates); ++i) state.savedStates[i] = GPUState_GetRenderState(kOverlaySavedStates[i]);
    GR_GetViewport(state.savedViewport);
    GR_GetMatrix(kMatrixView, &state.savedView);
    GR_GetMatrix(kMatrixProjection, &state.savedProjection);
    // The view record is kept apart from the matrices, so its projection flag and depth range are
    // saved and replaced as well.
    GraphicsView& view = GraphicsState_Get().view;
    state.savedOrthographic = view.orthographic;
    state.savedNear = view.zNear;
    state.savedFar = view.zFar;
    view.orthographic = true;
    view.zNear = 1.0f;
    view.zFar = 32000.0f;

    const int32_t w = GR_GetBackbufferWidth();
    const int32_t h = GR_GetBackbufferHeight();
    // A back buffer of size 0 counts as 1 here, which keeps the divisions below valid.
    const float fw = static_cast<float>(w > 0 ? w : 1), fh = static_cast<float>(h > 0 ? h : 1);
    Matrix44 translate = kMatrixIdentity;
    // Moves the top-left pixel to the corner of a projection centred on 0: for 1280 by 720 the
    // shift is about -640 and -360, adjusted by a tiny fraction of a pixel. The z shift of 16000
    // puts the overlay's small depths well inside the range 1 to 32000.
    translate.m[12] = -static_cast<float>(w / 2) - 1.0f / fw;
    translate.m[13] = -static_cast<float>(h / 2) + 1.0f / fh;
    translate.m[14] = 16000.0f;
    Matrix44 ortho;
    // The negative height is what makes y grow downward.
    Matrix_Ortho(&ortho, static_cast<float>(w), -static_cast<float>(h), 1.0f, 32000.0f);
    // The frame may have drawn through a room view's port; the overlay covers the whole window.
    GR_SetViewport(0, 0, w, h);
    GR_SetMatrix(kMatrixWorld, &kMatrixIdentity);
    GR_SetMatrix(kMatrixView, &translate);
    GR_SetMatrix(kMatrixProjection, &ortho);
    // These changes come after GPUState_Push, so the pop in DebugOverlay_End undoes them.
    for (const RenderStateId id : kOverlaySavedStates) GPUState_SetRenderState(id, 0);
    GPUState_SetRenderState(RS_BLENDENABLE, 1);
    DebugDraw_BindFont();
    state.open = true;
}

// Needs a DebugOverlay_Begin before it, since it puts back whatever the saved slot holds.
void DebugOverlay_End() {
    DebugDrawState& state = g_debugDraw;
    // What the pass drew goes out under its own matrices before they are put back.
    GR_FlushBatch();
    GR_SetMatrix(kMatrixView, &state.savedView);
    GR_SetMatrix(kMatrixProjection, &state.savedProjection);
    GR_SetMatrix(kMatrixWorld, &kMatrixIdentity);
    GR_SetViewport(state.savedViewport[0], state.savedViewport[1], state.savedViewport[2], state.savedViewport[3]);
    GraphicsView& view = GraphicsState_Get().view;
    view.orthographic = state.savedOrthographic;
    view.zNear = state.savedNear;
    view.zFar = state.savedFar;
    GPUState_Pop();
    state.open = false;
}

int32_t DebugFont_DrawText(float x, float y, float sx, float sy, uint32_t colour, const char* text, int32_t max) {
    if (text == nullptr || max <= 0) return 0;
    // Counting stops at `max`, so DrawWrappedLine can pass a piece from the middle of a longer
    // text that has no terminator of its own.
    const int32_t n = static_cast<int32_t>(strnlen(text, static_cast<size_t>(max)));
    const float pen0 = static_cast<float>(static_cast<int32_t>(x));
    if (n == 0) return 0;
    // Room for 6 vertices per character is reserved before it is known which characters are
    // visible. For "a b" that is 18, of which 12 are filled and 6 given back at the end.
    auto* v = static_cast<Vertex2D*>(
        GR_AllocVerts(kPrimitiveTriangleList, DebugDraw_BindFont(), kVertexFormatTextured, n * kVerticesPerGlyph));
    // Without vertices nothing is drawn, but the advance at scale 1 is still answered.
    if (v == nullptr) return static_cast<int32_t>(PenAdvance(text, n, x) - pen0);
    const float top = static_cast<float>(static_cast<int32_t>(y));
    float pen = pen0;
    int32_t unused = 0;
    for (int32_t i = 0; i < n; ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c == '\t') {
            pen = static_cast<float>(static_cast<int32_t>((pen + (kTabStop - 1)) / kTabStop) * kTabStop);
            ++unused;
            continue;
        }
        const uint8_t* glyph = GlyphOf(c);
        const float advance = static_cast<float>(AdvanceOf(c)) * sx;
        // Spaces and characters outside the table move the pen without drawing, and their vertices
        // are counted for return.
        if (glyph == nullptr || c == ' ') {
            pen += advance;
            ++unused;
            continue;
        }
        const float x1 = pen + advance, y1 = top + static_cast<float>(glyph[3]) * sy;
        // Sheet pixels become texture coordinates from 0 to 1: a glyph at x 64 with width 8 spans
        // 0.25 to 0.28125.
        const float u0 = static_cast<float>(glyph[0]) / kFontSheetWidth;
        const float u1 = static_cast<float>(glyph[0] + glyph[2]) / kFontSheetWidth;
        const float v0 = static_cast<float>(glyph[1]) / kFontSheetHeight;
        const float v1 = static_cast<float>(glyph[1] + glyph[3]) / kFontSheetHeight;
        *v++ = {u0, v0, colour, pen, top, kFontDepth};
        *v++ = {u1, v0, colour, x1, top, kFontDepth};
        *v++ = {u1, v1, colour, x1, y1, kFontDepth};
        *v++ = {u1, v1, colour, x1, y1, kFontDepth};
        *v++ = {u0, v1, colour, pen, y1, kFontDepth};
        *v++ = {u0, v0, colour, pen, top, kFontDepth};
        pen = x1;
    }
    // `v` moves on only for visible glyphs, so the filled vertices are contiguous and the spare
    // ones all lie at the end of the reservation.
    if (unused > 0) GR_UnallocVerts(unused * kVerticesPerGlyph);
    return static_cast<int32_t>(pen - pen0);
}

// A tab counts as one character's advance here, not as a move to a tab stop as in PenAdvance.
int32_t DebugDraw_TextWidth(const char* text, int32_t max) {
    if (text == nullptr) return 0;
    int32_t width = 0;
    for (int32_t i = 0; i < max && text[i] != '\0'; ++i) width += AdvanceOf(static_cast<uint8_t>(text[i]));
    return width;
}

int32_t DebugDraw_Text(float x, float y, uint32_t colour, const char* format, ...) {
    if (format == nullptr) return 0;
    char buffer[kDebugTextBufferBytes];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);
    return DebugFont_DrawText(x, y, 1.0f, 1.0f, colour, buffer, kDebugTextBufferBytes);
}

int32_t DebugDraw_TextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    if (format == nullptr) return 0;
    char buffer[kDebugTextBufferBytes];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);
    return DrawOutlinedText(x, y, outline, colour, buffer);
}

void DebugDraw_TextCentred(float y, uint32_t outline, uint32_t colour, const char* text) {
    if (text == nullptr) return;
    const int32_t width = DebugDraw_TextWidth(text, kDebugTextBufferBytes);
    // For a drawing width of 1280 and a text of 100 the start is 590; a text of 1300 starts at -9.
    const int32_t x = (DrawWidth() - width + 1) / 2;
    // The text is the format, as callers hand it: a '%' in it formats like any other.
    char buffer[kDebugTextBufferBytes];
    std::snprintf(buffer, sizeof buffer, "%s", text);
    DrawOutlinedText(static_cast<float>(x), y, outline, colour, buffer);
}

int32_t DebugDraw_TextCentredf(float y, int32_t areaWidth, uint32_t colour, const char* format, ...) {
    if (format == nullptr) return 0;
    char buffer[kDebugTextBufferBytes];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);
    const int32_t width = DebugDraw_TextWidth(buffer, kDebugTextBufferBytes);
    // An area of 200 and a text of 100 give 50.5, which DebugFont_DrawText cuts to 50.
    const float x = static_cast<float>(areaWidth + 1 - width) * 0.5f;
    return DebugFont_DrawText(x, y, 1.0f, 1.0f, colour, buffer, kDebugTextBufferBytes);
}

int32_t DebugDraw_TextWrapped(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    if (format == nullptr) return 0;
    char buffer[kDebugTextBufferBytes];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);
    return DrawWrapped(x, y, outline, colour, buffer, nullptr);
}

// Restores the format first, then fills in the arguments and wraps the result. The scrambled text
// ends at its first zero byte, so the plain format must not contain 'Z' (0x5A), which the mask
// would turn into that zero.
int32_t DebugDraw_TextWrappedScrambled(float x, float y, uint32_t outline, uint32_t colour, int32_t* lines,
                                       const char* scrambled, ...) {
    if (scrambled == nullptr) return 0;
    char plain[kDebugTextBufferBytes];
    int32_t n = 0;
    // Stops one byte early to leave room for the terminator.
    for (; n < kDebugTextBufferBytes - 1 && scrambled[n] != '\0'; ++n) {
        plain[n] = static_cast<char>(static_cast<uint8_t>(scrambled[n]) ^ kDebugTextScrambleMask);
    }
    plain[n] = '\0';
    char buffer[kDebugTextBufferBytes];
    va_list args;
    // va_start must name the last declared parameter, even though the format used below is the
    // restored copy.
    va_start(args, scrambled);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (vsnprintf(buffer, sizeof buffer, plain, args) < 0) buffer[0] = '\0';
#pragma GCC diagnostic pop
    va_end(args);
    return DrawWrapped(x, y, outline, colour, buffer, lines);
}

void DebugDraw_Rectangle(float x, float y, float w, float h, uint32_t colour) {
    CDeviceTexture* white = Texture_GetDevice(GR_GetDisplay().whiteTexture);
    auto* v = static_cast<Vertex2D*>(GR_AllocVerts(kPrimitiveTriangleStrip, white, kVertexFormatTextured, 4));
    if (v == nullptr) return;
    // The strip order is bottom-left, top-left, bottom-right, top-right, so the two triangles
    // share the diagonal and fill the rectangle. All corners use the same texture point, which
    // leaves the fill one even colour.
    v[0] = {0, 0, colour, x, y + h, 0.0f};
    v[1] = {0, 0, colour, x, y, 0.0f};
    v[2] = {0, 0, colour, x + w, y + h, 0.0f};
    v[3] = {0, 0, colour, x + w, y, 0.0f};
}
