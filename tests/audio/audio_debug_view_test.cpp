#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_debug_view.h"
#include "audio/audio_layer_fixture.h"
#include "audio/debug_view_capture.h"
#include "draw/debug_draw.h"
#include "graphics/device/vertex_batch.h"

namespace audio_debug_view {

// The audio layer with a context of the test's own, drawn through a null device that keeps the
// view's vertices.
class AudioDebugView : public AudioLayerTest {
protected:
    void SetUp() override {
        AudioLayerTest::SetUp();
        m_capture = std::make_unique<DebugViewCapture>();
    }
    void TearDown() override {
        m_capture.reset();
        AudioLayerTest::TearDown();
    }
    // Rectangles are the view's only vertices at depth 0 (glyphs lie at 0.7), four a rectangle.
    static std::vector<Vertex2D> Rectangles(const std::vector<Vertex2D>& v) {
        std::vector<Vertex2D> out;
        for (const Vertex2D& vertex : v) {
            if (vertex.z == 0.0f) out.push_back(vertex);
        }
        return out;
    }

    std::unique_ptr<DebugViewCapture> m_capture;
};

TEST_F(AudioDebugView, NothingIsDrawnWithoutAContext) {
    Audio_DrawDebug();
    EXPECT_TRUE(m_capture->TakeVertices().empty());
}

// The two title lines alone while no source plays; a source left initial draws no row.
TEST_F(AudioDebugView, SourcesThatNeverPlayedDrawNoRow) {
    Open();
    const std::vector<int16_t> samples(480, 0);
    Source(Buffer(AL_FORMAT_MONO16, samples));
    Audio_DrawDebug();
    const std::vector<Vertex2D> v = m_capture->TakeVertices();
    EXPECT_FALSE(v.empty());
    EXPECT_TRUE(Rectangles(v).empty());
    float lowest = 0.0f;
    for (const Vertex2D& vertex : v) lowest = std::max(lowest, vertex.y);
    EXPECT_LE(lowest, 100.0f + 2.0f * DebugDraw_LineHeight() + 1.0f);
}

// A paused source: one row two line heights below the top, in the paused colour, with one block
// per queued buffer, 105 pixels apart, and the play position marked on the current one.
TEST_F(AudioDebugView, AQueuedSourceDrawsItsRowAndBlocks) {
    Open();
    const std::vector<int16_t> samples(480, 0);
    const uint32_t first = Buffer(AL_FORMAT_MONO16, samples);
    const uint32_t second = Buffer(AL_FORMAT_MONO16, samples);
    const uint32_t source = Source();
    const uint32_t queue[2] = {first, second};
    alSourceQueueBuffers(source, 2, queue);
    alSourcePause(source);
    ASSERT_EQ(State(source), AL_PAUSED);
    Audio_DrawDebug();
    const std::vector<Vertex2D> rects = Rectangles(m_capture->TakeVertices());
    const float rowTop = 100.0f + 2.0f * static_cast<float>(DebugDraw_LineHeight());
    // Two blocks of four corners each; no marker without a current buffer's loop end known.
    ASSERT_GE(rects.size(), 8u);
    EXPECT_EQ(rects[0].colour, 0xff00ffffu);
    EXPECT_FLOAT_EQ(rects[1].y, rowTop);
    EXPECT_FLOAT_EQ(rects[3].x - rects[1].x, 100.0f);
    const size_t secondBlock = rects.size() - 4;
    EXPECT_FLOAT_EQ(rects[secondBlock + 1].x - rects[1].x, 105.0f);
}

} // namespace audio_debug_view
