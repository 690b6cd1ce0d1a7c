#include <gtest/gtest.h>

#include <cstring>

#include "assets/textures/device_texture.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "support/gl_device_fixture.h"

namespace {

using VertexBatchTest = GlDeviceTest;

ColourVertex* Reserve(int32_t primitive, int32_t count, CDeviceTexture* texture = nullptr) {
    return static_cast<ColourVertex*>(GR_AllocVerts(primitive, texture, kVertexFormatColour, count));
}

int32_t DrawsSoFar() { return VertexBatch_Figures().draws; }

// A frame open on a 4 x 4 target; the staging block has grown past the first reservations (a batch
// also ends where the block is full).
class BatchCounts : public VertexBatchTest {
protected:
    void SetUp() override {
        VertexBatchTest::SetUp();
        MakeDevice(4, 4, kStartShowOnce);
        GR_BeginFrame();
        GR_Clear(Rgba(0, 0, 0), 1.0f, 0, kClearAll);
        ColourVertex* outside = Reserve(kPrimitivePointList, 64);
        for (int i = 0; i < 64; ++i) outside[i] = {5, 5, 0, 0};
        GR_FlushBatch();
        m_draws = DrawsSoFar();
    }
    int32_t Draws() const { return DrawsSoFar() - m_draws; }
    int32_t m_draws = 0;
};

// Two quads of one texture and format with nothing between them are one draw of 12 vertices; both
// reach the target.
TEST_F(BatchCounts, TwoQuadsAreOneDraw) {
    WriteRect(Reserve(kPrimitiveTriangleList, 6), -1, 1, 0, -1, Rgba(255, 0, 0));
    WriteRect(Reserve(kPrimitiveTriangleList, 6), 0, 1, 1, -1, Rgba(0, 255, 0));
    GR_FlushBatch();
    EXPECT_EQ(Draws(), 1);
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    EXPECT_EQ(pixels[0], Rgba(255, 0, 0));
    EXPECT_EQ(pixels[3], Rgba(0, 255, 0));
}

// A strip is never joined, not even by another strip of the same texture and format; lists join
// only lists.
TEST_F(BatchCounts, StripsAreNeverJoined) {
    const struct {
        int32_t first;
        int32_t second;
        int32_t draws;
    } cases[] = {
        {kPrimitiveTriangleStrip, kPrimitiveTriangleStrip, 2},
        {kPrimitiveTriangleStrip, kPrimitiveTriangleList, 2},
        {kPrimitiveLineStrip, kPrimitiveLineStrip, 2},
        {kPrimitiveTriangleFan, kPrimitiveTriangleFan, 2},
        {kPrimitiveLineList, kPrimitiveLineList, 1},
        {kPrimitivePointList, kPrimitivePointList, 1},
    };
    for (const auto& c : cases) {
        const int32_t before = Draws();
        ColourVertex* a = Reserve(c.first, 4);
        for (int i = 0; i < 4; ++i) a[i] = {0, 0, 0, Rgba(1, 1, 1)};
        ColourVertex* b = Reserve(c.second, 6);
        for (int i = 0; i < 6; ++i) b[i] = {0, 0, 0, Rgba(1, 1, 1)};
        GR_FlushBatch();
        EXPECT_EQ(Draws() - before, c.draws) << c.first << " then " << c.second;
    }
}

// A fan of five vertices is drawn as the list (0, 1, 2), (0, 2, 3), (0, 3, 4): a pentagon here,
// the target but its top-right corner, which the first triangle alone or a strip of the same
// vertices would not cover. A fan of fewer than three draws nothing.
TEST_F(BatchCounts, AFanOfFiveIsDrawnAsNineListVertices) {
    ColourVertex* v = Reserve(kPrimitiveTriangleFan, 5);
    const uint32_t colour = Rgba(9, 99, 199);
    v[0] = {-1, 1, 0, colour};
    v[1] = {-1, -1, 0, colour};
    v[2] = {1, -1, 0, colour};
    v[3] = {1, 0, 0, colour};
    v[4] = {0, 1, 0, colour};
    GR_FlushBatch();
    EXPECT_EQ(Draws(), 1);
    const std::vector<uint32_t> covered = Pixels(GR_BackbufferTexture());
    for (int i : {0, 1, 4, 5, 6, 12, 15}) EXPECT_EQ(covered[i], colour) << i;
    EXPECT_EQ(covered[3], Rgba(0, 0, 0)) << "the corner is outside";

    const int32_t before = Draws();
    ColourVertex* two = Reserve(kPrimitiveTriangleFan, 2);
    two[0] = two[1] = {0, 0, 0, 0};
    GR_FlushBatch();
    EXPECT_EQ(Draws(), before);
}

// A reservation above the growth rule's bound is still one run: the staging block grows to hold it
// and the ring buffer made for it is as large as its bytes.
TEST_F(BatchCounts, ATwentyThousandVertexReservationIsAllowed) {
    void* run = GR_AllocVerts(kPrimitiveTriangleList, nullptr, kVertexFormatNormal, 20000);
    std::memset(run, 0, 20000 * 36);
    const VertexBatchFigures figures = VertexBatch_Figures();
    EXPECT_GE(figures.stagingBytes, 20000u * 36);
    GR_FlushBatch();
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(VertexBatch_Figures().largestRingBuffer, 20000u * 36);
}

// Every frame's batches go into the one buffer: appended within a frame, taken back from its start
// in the next.
TEST_F(BatchCounts, LastFramesBufferIsReused) {
    for (int frame = 0; frame < 3; ++frame) {
        for (int quad = 0; quad < 3; ++quad) {
            WriteRect(Reserve(kPrimitiveTriangleList, 6, quad % 2 == 0 ? nullptr : GR_DefaultTexture()), -1, 1, 1, -1,
                 Rgba(5, 5, 5));
        }
        GR_EndFrame(true);
        GR_BeginFrame();
    }
    EXPECT_EQ(VertexBatch_Figures().ringBuffers, 1);
    EXPECT_EQ(Draws(), 9) << "nine quads; the frames reach the window by framebuffer copies, not draws";
}

// A textured quad over the whole target samples each texel where texture coordinates put it:
// (0, 0) is the texture's first pixel, at the target's top-left; the vertex colour multiplies.
TEST_F(VertexBatchTest, ATexturedQuadShowsItsTexelsInPlace) {
    MakeDevice(4, 4, kStartShowOnce);
    const uint32_t texels[] = {Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255), Rgba(255, 255, 255)};
    CDeviceTexture* texture = GR_Texture_CreateFromPixels(texels, 2, 2, nullptr);
    GR_BeginFrame();
    auto* v = static_cast<TexturedVertex*>(GR_AllocVerts(kPrimitiveTriangleStrip, texture, kVertexFormatTextured, 4));
    const uint32_t tint = Rgba(255, 128, 255);
    v[0] = {0, 0, tint, -1, 1, 0};
    v[1] = {1, 0, tint, 1, 1, 0};
    v[2] = {0, 1, tint, -1, -1, 0};
    v[3] = {1, 1, tint, 1, -1, 0};
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    ASSERT_EQ(pixels.size(), 16u);
    // Each channel is texel x colour, in 8 bits: 255 x 128 / 255 = 128.
    const uint32_t expected[4] = {Rgba(255, 0, 0), Rgba(0, 128, 0), Rgba(0, 0, 255), Rgba(255, 128, 255)};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixels[y * 4 + x], expected[(y / 2) * 2 + x / 2]) << x << "," << y;
    GR_EndFrame(false);
    GR_Texture_Free(texture);
}

// A triangle covers the pixels whose centres it holds, in its vertices' colour; colours interpolate
// across a primitive to their weighted means at pixel centres.
TEST_F(VertexBatchTest, AColouredTriangleInterpolatesItsVertexColours) {
    MakeDevice(4, 4, kStartShowOnce);
    GR_BeginFrame();
    GR_Clear(Rgba(0, 0, 0, 0), 1.0f, 0, kClearAll);
    // The lower-left half: left column and bottom row inside, the top-right corner outside.
    ColourVertex* v = Reserve(kPrimitiveTriangleList, 3);
    v[0] = {-1, 1, 0, Rgba(200, 0, 0)};
    v[1] = {-1, -1, 0, Rgba(200, 0, 0)};
    v[2] = {1, -1, 0, Rgba(200, 0, 0)};
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    EXPECT_EQ(pixels[4], Rgba(200, 0, 0));
    EXPECT_EQ(pixels[12], Rgba(200, 0, 0));
    EXPECT_EQ(pixels[14], Rgba(200, 0, 0));
    EXPECT_EQ(pixels[3], Rgba(0, 0, 0, 0));
    EXPECT_EQ(pixels[1], Rgba(0, 0, 0, 0));
    // Across a full-target strip from black on the left to 255 on the right: pixel x's centre lies at
    // (x + 0.5) / 4 of the way.
    auto* s = Reserve(kPrimitiveTriangleStrip, 4);
    s[0] = {-1, 1, 0, Rgba(0, 0, 0)};
    s[1] = {1, 1, 0, Rgba(0, 0, 252)};
    s[2] = {-1, -1, 0, Rgba(0, 0, 0)};
    s[3] = {1, -1, 0, Rgba(0, 0, 252)};
    const std::vector<uint32_t> ramp = Pixels(GR_BackbufferTexture());
    for (int x = 0; x < 4; ++x) {
        const int expected = (2 * x + 1) * 252 / 8;
        const int blue = static_cast<int>((ramp[x] >> 16) & 0xFF);
        EXPECT_NEAR(blue, expected, 1) << x;
    }
    GR_EndFrame(false);
}

// Quads go up as four vertices each and draw through the device's shared index lists, six indices
// a quad; a frame of sprites over two textures flushes once for each change of texture. Each
// corner order draws exactly the pixels of the six vertices it stands for, written as a list.
TEST_F(VertexBatchTest, QuadsUploadFourVerticesAndDrawTheirTrianglesThroughSharedIndices) {
    constexpr int32_t kSide = 8;
    MakeDevice(kSide, kSide, kStartShowOnce);
    const uint32_t texels[] = {Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255), Rgba(255, 255, 255)};
    CDeviceTexture* first = GR_Texture_CreateFromPixels(texels, 2, 2, nullptr);
    CDeviceTexture* second = GR_Texture_CreateFromPixels(texels + 1, 1, 1, nullptr);
    GR_BeginFrame();
    GR_Clear(Rgba(0, 0, 0), 1.0f, 0, kClearAll);
    // 30 quads in three runs of ten: first, second, first. The staging block is grown past them
    // first (a batch also ends where the block is full).
    constexpr int32_t kQuads = 30;
    GR_AllocQuads(first, QuadOrder::Loop, kQuads);
    GR_UnallocVerts(4 * kQuads);
    GR_FlushBatch();
    VertexBatch_ResetCounters();
    for (int32_t quad = 0; quad < kQuads; ++quad) {
        TexturedVertex* v = GR_AllocQuads(quad / 10 == 1 ? second : first, QuadOrder::Loop, 1);
        const float left = -1.0f + 0.05f * static_cast<float>(quad), right = left + 0.05f;
        v[0] = {0, 0, Rgba(255, 255, 255), left, 1, 0};
        v[1] = {1, 0, Rgba(255, 255, 255), right, 1, 0};
        v[2] = {1, 1, Rgba(255, 255, 255), right, 0, 0};
        v[3] = {0, 1, Rgba(255, 255, 255), left, 0, 0};
    }
    GR_FlushBatch();
    const VertexBatchFigures figures = VertexBatch_Figures();
    EXPECT_EQ(figures.uploadedVertices, 4 * kQuads);
    EXPECT_EQ(figures.quadIndices, 6 * kQuads);
    EXPECT_EQ(figures.draws, 3);

    // Four corners of a quad leaning to the right and a texture coordinate each, so that either
    // diagonal, and any other pairing of the corners, would show.
    const float x[4] = {-1.0f, 0.5f, 1.0f, -0.5f}, y[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    const float u[4] = {0, 1, 1, 0}, w[4] = {0, 0, 1, 1};
    const uint32_t tints[4] = {Rgba(255, 255, 255), Rgba(255, 128, 255), Rgba(128, 255, 255), Rgba(255, 255, 128)};
    const struct {
        QuadOrder order;
        int32_t primitive;
    } orders[] = {{QuadOrder::Loop, kPrimitiveQuads}, {QuadOrder::Strip, kPrimitiveQuadStrips},
                  {QuadOrder::Fan, kPrimitiveQuadFans}};
    for (const auto& o : orders) {
        const uint8_t* corners = GpuQuadCorners(VertexBatch_Topology(o.primitive));
        GR_Clear(Rgba(0, 0, 0), 1.0f, 0, kClearAll);
        auto* list = static_cast<TexturedVertex*>(GR_AllocVerts(kPrimitiveTriangleList, first, kVertexFormatTextured, 6));
        for (int i = 0; i < 6; ++i) {
            const int k = corners[i];
            list[i] = {u[k], w[k], tints[k], x[k], y[k], 0};
        }
        const std::vector<uint32_t> expected = Pixels(GR_BackbufferTexture());
        GR_Clear(Rgba(0, 0, 0), 1.0f, 0, kClearAll);
        TexturedVertex* quad = GR_AllocQuads(first, o.order, 1);
        for (int k = 0; k < 4; ++k) quad[k] = {u[k], w[k], tints[k], x[k], y[k], 0};
        EXPECT_EQ(Pixels(GR_BackbufferTexture()), expected) << static_cast<int>(o.order);
    }
    GR_EndFrame(false);
    GR_Texture_Free(first);
    GR_Texture_Free(second);
}

// A run of quads whose vertices outnumber 16-bit indices draws through a 32-bit list: the quad
// past the 65,536th vertex still covers its own corners (the others lie collapsed off the target).
TEST_F(VertexBatchTest, AQuadPastSixteenBitIndicesDrawsItsOwnCorners) {
    MakeDevice(4, 4, kStartShowOnce);
    const uint32_t white = Rgba(255, 255, 255);
    CDeviceTexture* texture = GR_Texture_CreateFromPixels(&white, 1, 1, nullptr);
    GR_BeginFrame();
    GR_Clear(Rgba(0, 0, 0), 1.0f, 0, kClearAll);
    constexpr int32_t kQuads = 0x10000 / 4 + 1;
    TexturedVertex* v = GR_AllocQuads(texture, QuadOrder::Loop, kQuads);
    for (int32_t i = 0; i < 4 * (kQuads - 1); ++i) v[i] = {0, 0, white, 5, 5, 0};
    TexturedVertex* last = v + 4 * (kQuads - 1);
    last[0] = {0, 0, white, -1, 1, 0};
    last[1] = {1, 0, white, 0, 1, 0};
    last[2] = {1, 1, white, 0, -1, 0};
    last[3] = {0, 1, white, -1, -1, 0};
    GR_FlushBatch();
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 4; ++column)
            EXPECT_EQ(pixels[row * 4 + column], column < 2 ? white : Rgba(0, 0, 0)) << row << ", " << column;
    GR_EndFrame(false);
    GR_Texture_Free(texture);
}

} // namespace
