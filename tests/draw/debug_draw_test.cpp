/*
 * Checks debug text, rectangles and the overlay pass by comparing the vertices they produce with
 * figures worked out from the font table. The fixture builds a capture device and initialises the
 * drawing for each test, then closes both down again. A test draws and reads the vertices through
 * PendingRun while they still wait in the batch, or through the capture's TakeVertices when one
 * call draws several copies or lines. Batch and capture carry over between calls, so a test that
 * measures twice takes the earlier vertices away first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/textures/embedded_textures.h"
#include "assets/textures/embedded_textures_data.h"
#include "draw/debug_draw.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "support/vertex_capture.h"

namespace debug_draw {

constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 100;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The cast to uint8_t keeps a char above 127 from giving a negative index. There is no bounds
// check, so the character must be in the table. Column 2 serves as both the cell's width and the
// pen's advance.
int32_t Advance(char c) { return kDebugFontGlyphs[static_cast<uint8_t>(c) - kDebugFontFirst][2]; }

// The debug drawing over a null device of 200 x 100 that keeps its draws; what a call reserved is
// read from the batch's pending run before anything submits it.
class DebugDrawBatch : public testing::Test {
protected:
    void SetUp() override {
        EmbeddedTextures_InitProgram();
        m_capture = std::make_unique<VertexCapture>(kWidth, kHeight);
        DebugDraw_Reset();
        DebugDraw_Init();
        // Drops anything captured during set-up, so that a test counts its own vertices alone.
        m_capture->Take();
    }
    void TearDown() override {
        // A test that stops between Begin and End leaves the pass open. It is closed while the
        // capture device still exists, because End sets states and matrices.
        if (DebugDraw_State().open) DebugOverlay_End();
        m_capture.reset();
        DebugDraw_Reset();
    }
    // Copies the run without submitting it, so the result stays valid after later draws. With
    // nothing pending the pointer may be null, which gives an empty vector.
    static std::vector<Vertex2D> PendingRun() {
        const ::PendingVertices pending = VertexBatch_Pending();
        const auto* v = static_cast<const Vertex2D*>(pending.vertices);
        return v == nullptr ? std::vector<Vertex2D>{} : std::vector<Vertex2D>(v, v + pending.count);
    }

    // Held by pointer so that TearDown can destroy the device before DebugDraw_Reset, not after
    // it.
    std::unique_ptr<VertexCapture> m_capture;
};

TEST_F(DebugDrawBatch, LineHeightIsTheAtGlyphsHeightPlusTwo) {
    EXPECT_EQ(DebugDraw_LineHeight(), kDebugFontGlyphs['@' - kDebugFontFirst][3] + 2);
}

// A glyph is two triangles over its cell of the 256 x 128 sheet, at depth 0.7, in the colour.
TEST_F(DebugDrawBatch, AGlyphCoversItsCellOfTheSheet) {
    // The fractions of the position are dropped: 10.7 becomes 10 and 20.9 becomes 20. The scales 1
    // and 2 differ so that a mix-up of the axes shows: the height alone doubles, and the sheet
    // coordinates stay unscaled.
    const int32_t advance = DebugFont_DrawText(10.7f, 20.9f, 1.0f, 2.0f, 0x80112233u, "A", 10);
    const std::vector<Vertex2D> v = PendingRun();
    ASSERT_EQ(v.size(), 6u);
    const uint8_t* glyph = kDebugFontGlyphs['A' - kDebugFontFirst];
    EXPECT_EQ(advance, glyph[2]);
    // The bounds start inside out, so the first vertex replaces them all. Comparing extents leaves
    // the order of the six vertices open.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, minU = 9, maxU = -9, minV = 9, maxV = -9;
    for (const Vertex2D& vertex : v) {
        EXPECT_EQ(vertex.colour, 0x80112233u);
        EXPECT_FLOAT_EQ(vertex.z, 0.7f);
        minX = std::min(minX, vertex.x), maxX = std::max(maxX, vertex.x);
        minY = std::min(minY, vertex.y), maxY = std::max(maxY, vertex.y);
        minU = std::min(minU, vertex.u), maxU = std::max(maxU, vertex.u);
        minV = std::min(minV, vertex.v), maxV = std::max(maxV, vertex.v);
    }
    EXPECT_FLOAT_EQ(minX, 10.0f);
    EXPECT_FLOAT_EQ(maxX, 10.0f + glyph[2]);
    EXPECT_FLOAT_EQ(minY, 20.0f);
    EXPECT_FLOAT_EQ(maxY, 20.0f + 2.0f * glyph[3]);
    EXPECT_FLOAT_EQ(minU, glyph[0] / 256.0f);
    EXPECT_FLOAT_EQ(maxU, (glyph[0] + glyph[2]) / 256.0f);
    EXPECT_FLOAT_EQ(minV, glyph[1] / 128.0f);
    EXPECT_FLOAT_EQ(maxV, (glyph[1] + glyph[3]) / 128.0f);
}

// The pen after a tab, from where a glyph drawn after it starts; text that draws nothing hands
// back every vertex it reserved.
TEST_F(DebugDrawBatch, TabsMoveThePenToTheNextMultipleOf64) {
    struct Case {
        float x;
        float glyphAt;
    };
    // A pen already on a multiple stays there: 64 gives 64 and 0 gives 0, while 65 goes on to 128.
    // The advance includes the jump, so from 10 it is 54 plus the width of 'A'.
    for (const Case& c : {Case{10.0f, 64.0f}, Case{64.0f, 64.0f}, Case{0.0f, 0.0f}, Case{65.0f, 128.0f}}) {
        SCOPED_TRACE(c.x);
        m_capture->Take();
        const int32_t advance = DebugFont_DrawText(c.x, 0.0f, 1.0f, 1.0f, kWhite, "\tA", 10);
        const std::vector<Vertex2D> v = PendingRun();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_FLOAT_EQ(v[0].x, c.glyphAt);
        EXPECT_EQ(advance, static_cast<int32_t>(c.glyphAt - c.x) + Advance('A'));
    }
}

// Characters outside the table draw nothing but still move the pen by a space's advance. The bytes
// 0x89 and 0xFF are negative where char is signed, so they also test the index conversion.
TEST_F(DebugDrawBatch, SpacesAndUncoveredCharactersReserveAndHandBackTheirVertices) {
    const struct {
        const char* what;
        std::string text;
        int32_t advance;
    } cases[] = {
        {"spaces", "    ", 4 * Advance(' ')},
        {"control characters", "\x01\x02", 2 * Advance(' ')},
        {"above the table", "\x89\xFF", 2 * Advance(' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_capture->Take();
        // The counter runs on across cases, so the difference is what matters: one reservation for
        // the whole string, not one for each character.
        const int32_t reservationsBefore = VertexBatch_Figures().reservations;
        EXPECT_EQ(DebugFont_DrawText(0.0f, 0.0f, 1.0f, 1.0f, kWhite, c.text.c_str(), 100), c.advance);
        EXPECT_EQ(VertexBatch_Figures().reservations, reservationsBefore + 1);
        EXPECT_EQ(VertexBatch_Pending().count, 0);
    }
}

TEST_F(DebugDrawBatch, MaximumCharactersBoundsTheText) {
    // The limit counts characters, not pixels: 2 of "ABCD" leaves two glyphs, which make 12
    // vertices.
    EXPECT_EQ(DebugFont_DrawText(0.0f, 0.0f, 1.0f, 1.0f, kWhite, "ABCD", 2), Advance('A') + Advance('B'));
    EXPECT_EQ(PendingRun().size(), 12u);
    EXPECT_EQ(DebugDraw_TextWidth("ABCD", 3), Advance('A') + Advance('B') + Advance('C'));
    EXPECT_EQ(DebugFont_DrawText(0.0f, 0.0f, 1.0f, 1.0f, kWhite, nullptr, 5), 0);
}

TEST_F(DebugDrawBatch, OutlinedTextAnswersThePlainAdvancePlusTwoAndDrawsFiveCopies) {
    // The plain text supplies the advance to compare with; its vertices are then taken away so
    // that they don't mix with the outlined ones.
    const int32_t plain = DebugDraw_Text(0.0f, 0.0f, kWhite, "%d fps", 60);
    m_capture->Take();
    EXPECT_EQ(DebugDraw_TextOutlined(10.0f, 10.0f, 0xFF000000u, kWhite, "%d fps", 60), plain + 2);
    const std::vector<Vertex2D> v = m_capture->TakeVertices();
    // The text printed is "60 fps", but its space leaves no vertices. Five glyphs of 6 vertices in
    // five copies make 150.
    const size_t glyphs = std::strlen("60fps");
    ASSERT_EQ(v.size(), 5 * 6 * glyphs);
    // The outline's four copies first, one pixel off diagonally, then the text itself.
    const float expected[5][2] = {{9, 9}, {11, 9}, {9, 11}, {11, 11}, {10, 10}};
    // Each copy takes 30 vertices, so its first glyph starts at copy * 30. The text comes last and
    // so lies over its outline.
    for (size_t copy = 0; copy < 5; ++copy) {
        const Vertex2D& first = v[copy * 6 * glyphs];
        EXPECT_FLOAT_EQ(first.x, expected[copy][0]);
        EXPECT_FLOAT_EQ(first.y, expected[copy][1]);
        EXPECT_EQ(first.colour, copy < 4 ? 0xFF000000u : kWhite);
    }
    EXPECT_EQ(DebugDraw_TextOutlined(0.0f, 0.0f, 0, kWhite, nullptr), 0);
}

TEST_F(DebugDrawBatch, CentredTextStartsHalfTheSpareWidthIn) {
    const std::string narrow = "AB";
    DebugDraw_TextCentred(5.0f, 0xFF000000u, kWhite, narrow.c_str());
    std::vector<Vertex2D> v = m_capture->TakeVertices();
    ASSERT_EQ(v.size(), 5 * 6 * narrow.size());
    // The added 1 rounds an odd spare width up: a text 15 wide starts at 186 / 2 = 93, one 16 wide
    // at 185 / 2 = 92.
    const int32_t x = (kWidth - DebugDraw_TextWidth(narrow.c_str(), 100) + 1) / 2;
    EXPECT_FLOAT_EQ(v[4 * 6 * narrow.size()].x, static_cast<float>(x));
    // Wider than the window: the first glyph of the text copy starts left of 0.
    const std::string wide(40, 'W');
    // Forty equal glyphs have a width that is a multiple of 40, so passing 200 means at least 240.
    // The start is then at most -39 / 2, which integer division cuts towards zero to -19.
    ASSERT_GT(DebugDraw_TextWidth(wide.c_str(), 100), kWidth);
    DebugDraw_TextCentred(5.0f, 0xFF000000u, kWhite, wide.c_str());
    v = m_capture->TakeVertices();
    ASSERT_EQ(v.size(), 5 * 6 * wide.size());
    const Vertex2D& textStart = v[4 * 6 * wide.size()];
    EXPECT_LT(textStart.x, 0.0f);
    EXPECT_FLOAT_EQ(textStart.x, static_cast<float>((kWidth - DebugDraw_TextWidth(wide.c_str(), 100) + 1) / 2));
}

TEST_F(DebugDrawBatch, CentredfCentresWithinTheAreaGiven) {
    const int32_t width = DebugDraw_TextWidth("v1.2", 100);
    DebugDraw_TextCentredf(40.0f, 100, kWhite, "v%d.%d", 1, 2);
    const std::vector<Vertex2D> v = PendingRun();
    ASSERT_FALSE(v.empty());
    // The area of 100 replaces the window's 200. Half is taken in floating point and then cut, so
    // a width of 16 gives 42.5 and starts at 42. There is no outline here, so vertex 0 already
    // belongs to the text.
    EXPECT_FLOAT_EQ(v[0].x, static_cast<float>(static_cast<int32_t>((100 + 1 - width) * 0.5f)));
    EXPECT_FLOAT_EQ(v[0].y, 40.0f);
}

// Formatted text longer than the buffer is cut to 2,047 characters.
TEST_F(DebugDrawBatch, LongFormattedTextIsCut) {
    const std::string longText(3000, 'A');
    // The advance counts all the characters kept, although they run far past the window's right
    // edge.
    EXPECT_EQ(DebugDraw_Text(0.0f, 0.0f, kWhite, "%s", longText.c_str()), 2047 * Advance('A'));
}

TEST_F(DebugDrawBatch, WrappedTextBreaksAtSpacesWithinTheWidth) {
    // Twelve words of 4 'A's: each line holds as many as fit within 196 pixels.
    std::string text;
    for (int32_t i = 0; i < 12; ++i) text += (i == 0 ? "" : " ") + std::string("AAAA");
    const int32_t word = 4 * Advance('A'), space = Advance(' ');
    // A line of n words has n - 1 spaces, so one space is added to the 196 pixels before dividing.
    // If both advances were 8, that would be 204 / 40 = 5 words a line and 3 lines for the twelve.
    const int32_t perLine = (kWidth - 4 + space) / (word + space);
    const int32_t lineCount = (12 + perLine - 1) / perLine;
    int32_t lines = 0;
    std::string scrambled = text;
    // XOR with the same mask undoes itself, so this prepares text that the call can unscramble. No
    // character may equal the mask, or it would become 0 and end the string early.
    for (char& c : scrambled) c = static_cast<char>(c ^ kDebugTextScrambleMask);
    DebugDraw_TextWrappedScrambled(2.0f, 0.0f, 0, kWhite, &lines, scrambled.c_str());
    EXPECT_EQ(lines, lineCount);
    const std::vector<Vertex2D> v = m_capture->TakeVertices();
    // The eleven spaces add no vertices, and each glyph is drawn once, which leaves 288.
    ASSERT_EQ(v.size(), 12u * 4 * 6);
    // Each line's first glyph at x 2, one line height below the last.
    for (int32_t line = 0; line < lineCount; ++line) {
        // Every line before this one is full, so the words ahead of it number line * perLine, each
        // with 4 glyphs of 6 vertices.
        const Vertex2D& first = v[static_cast<size_t>(line * perLine * 4 * 6)];
        EXPECT_FLOAT_EQ(first.x, 2.0f);
        EXPECT_FLOAT_EQ(first.y, static_cast<float>(line * DebugDraw_LineHeight()));
    }
    // A line feed ends a line at once; the answer is the last line's width; centring uses the
    // width less 4.
    EXPECT_EQ(DebugDraw_TextWrapped(kDebugTextCentred, 0.0f, 0, kWhite, "AAAA\nAA"), 2 * Advance('A'));
    const std::vector<Vertex2D> centred = m_capture->TakeVertices();
    ASSERT_EQ(centred.size(), 6u * 6);
    // Each line is centred by its own width, and without the added 1 that DebugDraw_TextCentred
    // uses. Vertex 24 is the first of the second line, after the four glyphs of "AAAA".
    EXPECT_FLOAT_EQ(centred[0].x, static_cast<float>((kWidth - 4 - word) / 2));
    EXPECT_FLOAT_EQ(centred[4 * 6].x, static_cast<float>((kWidth - 4 - 2 * Advance('A')) / 2));
    EXPECT_FLOAT_EQ(centred[4 * 6].y, static_cast<float>(DebugDraw_LineHeight()));
}

TEST_F(DebugDrawBatch, RectangleIsAStripOfFourCornersAtDepthZero) {
    DebugDraw_Rectangle(10.0f, 20.0f, 30.0f, 40.0f, 0xC0000000u);
    const ::PendingVertices pending = VertexBatch_Pending();
    EXPECT_EQ(pending.primitive, kPrimitiveTriangleStrip);
    const std::vector<Vertex2D> v = PendingRun();
    ASSERT_EQ(v.size(), 4u);
    // The last two sizes passed are width and height, so the far corner is (10 + 30, 20 + 40). The
    // strip runs bottom left, top left, bottom right, top right.
    const float corners[4][2] = {{10, 60}, {10, 20}, {40, 60}, {40, 20}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, corners[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, corners[i][1]);
        EXPECT_FLOAT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].colour, 0xC0000000u);
    }
}

// The pass changes the render states, matrices and viewport only while it is open.
TEST_F(DebugDrawBatch, EndPutsBackWhatBeginChanged) {
    constexpr int32_t kStates[] = {1, 8, 12, 13, 21};
    // States 1, 8 and 12 get values other than those the pass sets, so a missing restore would
    // show.
    GPUState_SetRenderState(1, 1);
    GPUState_SetRenderState(8, 2);
    GPUState_SetRenderState(12, 0);
    GPUState_SetRenderState(13, 1);
    GPUState_SetRenderState(21, 1);
    // Each matrix differs from the identity in one element of its own, so a lost or swapped matrix
    // can be told apart.
    Matrix44 view = kMatrixIdentity, projection = kMatrixIdentity, world = kMatrixIdentity;
    view.m[12] = 5.0f;
    projection.m[0] = 0.25f;
    world.m[13] = 7.0f;
    GR_SetMatrix(kMatrixView, &view);
    GR_SetMatrix(kMatrixProjection, &projection);
    GR_SetMatrix(kMatrixWorld, &world);
    uint32_t before[5];
    for (int32_t i = 0; i < 5; ++i) before[i] = GPUState_GetRenderState(kStates[i]);

    DebugOverlay_Begin();
    EXPECT_EQ(GPUState_GetRenderState(1), 0u);
    EXPECT_EQ(GPUState_GetRenderState(8), 0u);
    EXPECT_EQ(GPUState_GetRenderState(12), 1u);
    Matrix44 inside;
    GR_GetMatrix(kMatrixView, &inside);
    // The view moves the window's centre to the origin with a small shift on each axis: -100 -
    // 0.005 = -100.005 across and -50 + 0.01 = -49.99 down.
    EXPECT_FLOAT_EQ(inside.m[12], -static_cast<float>(kWidth / 2) - 1.0f / kWidth);
    EXPECT_FLOAT_EQ(inside.m[13], -static_cast<float>(kHeight / 2) + 1.0f / kHeight);
    EXPECT_FLOAT_EQ(inside.m[14], 16000.0f);
    DebugDraw_Text(0.0f, 0.0f, kWhite, "X");
    DebugOverlay_End();

    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(GPUState_GetRenderState(kStates[i]), before[i]) << kStates[i];
    Matrix44 after;
    GR_GetMatrix(kMatrixView, &after);
    EXPECT_EQ(std::memcmp(&after, &view, sizeof after), 0);
    GR_GetMatrix(kMatrixProjection, &after);
    EXPECT_EQ(std::memcmp(&after, &projection, sizeof after), 0);
    // The world matrix is the exception: it went in with 7 in element 13, but the pass leaves the
    // identity behind. A caller with its own world matrix has to set it again.
    GR_GetMatrix(kMatrixWorld, &after);
    EXPECT_EQ(std::memcmp(&after, &kMatrixIdentity, sizeof after), 0);
    // Matrices and render states are shared by the whole program, so the values set above are
    // cleared before the next test.
    GR_SetMatrix(kMatrixView, &kMatrixIdentity);
    GR_SetMatrix(kMatrixProjection, &kMatrixIdentity);
    GPUState_Reset();
}

} // namespace debug_draw
