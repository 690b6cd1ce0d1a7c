#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/debug_view_capture.h"
#include "audio/ogg/audio_ogg_front.h"
#include "audio/ogg/ogg_sync_group.h"
#include "draw/debug_draw.h"
#include "graphics/device/vertex_batch.h"
#include "ogg_fixture.h"

// The sync-group view of the debug overlay, drawn through a null device that keeps its vertices.

namespace ogg_sync_group_debug {

struct Box {
    float left, top, right, bottom;
    uint32_t colour;
};

class OggSyncGroupDebug : public OggEngineTest {
protected:
    void SetUp() override {
        OggEngineTest::SetUp();
        Ogg_Player().startThread = StartNoThread;
        m_capture = std::make_unique<DebugViewCapture>();
    }
    void TearDown() override {
        m_capture.reset();
        OggEngineTest::TearDown();
    }
    // Rectangles lie at depth 0 (glyphs at 0.7), four corners each (a strip).
    static std::vector<Box> Rectangles(const std::vector<TexturedVertex>& v) {
        std::vector<TexturedVertex> flat;
        for (const TexturedVertex& vertex : v)
            if (vertex.z == 0.0f) flat.push_back(vertex);
        std::vector<Box> out;
        for (size_t i = 0; i + 4 <= flat.size(); i += 4) {
            Box box{flat[i].x, flat[i].y, flat[i].x, flat[i].y, flat[i].colour};
            for (size_t k = i; k < i + 4; ++k) {
                box.left = std::min(box.left, flat[k].x);
                box.right = std::max(box.right, flat[k].x);
                box.top = std::min(box.top, flat[k].y);
                box.bottom = std::max(box.bottom, flat[k].y);
            }
            out.push_back(box);
        }
        return out;
    }
    // The glyph colours whose vertices start at or below `top` and above `bottom`.
    static std::vector<uint32_t> GlyphColours(const std::vector<TexturedVertex>& v, float top, float bottom) {
        std::vector<uint32_t> out;
        for (const TexturedVertex& vertex : v)
            if (vertex.z != 0.0f && vertex.y >= top && vertex.y < bottom &&
                std::find(out.begin(), out.end(), vertex.colour) == out.end())
                out.push_back(vertex.colour);
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<DebugViewCapture> m_capture;
};

// Without a debug group only the count line is drawn: white text in a black outline, one line
// from y 100, no rectangle.
TEST_F(OggSyncGroupDebug, WithoutADebugGroupOnlyTheCountIsDrawn) {
    for (int32_t debug : {-1, 0, 5}) {
        Ogg_Player().SetDebugSyncGroup(debug);
        Audio_DumpSyncGroups();
        const std::vector<TexturedVertex> v = m_capture->TakeVertices();
        ASSERT_FALSE(v.empty()) << debug;
        EXPECT_TRUE(Rectangles(v).empty()) << debug;
        const float h = static_cast<float>(DebugDraw_LineHeight());
        EXPECT_EQ(GlyphColours(v, 0.0f, 1000.0f), (std::vector<uint32_t>{0xff000000u, 0xffffffffu})) << debug;
        float lowest = 0.0f;
        for (const TexturedVertex& vertex : v) lowest = std::max(lowest, vertex.y);
        EXPECT_LE(lowest, 100.0f + h + 1.0f) << debug;
    }
}

// A playing group of two members: one block per queued buffer, 105 apart, two line heights below
// the top, the play position marked on the first in blue; one member line each from four line
// heights down, green while the sound is heard and blue once its volume is down to 0.01.
TEST_F(OggSyncGroupDebug, APlayingGroupShowsItsQueueAndOneLinePerMember) {
    ScratchDir folder;
    const OggFile first = MakeOgg(folder, "first", 48000, 1, "20000s sine 300 vol 0.3");
    const OggFile second = MakeOgg(folder, "second", 48000, 1, "12000s sine 500 vol 0.3");
    COggAudio& player = Ogg_Player();
    const int32_t group = player.CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, AddOggSound(first.ogg, false, "first")), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, AddOggSound(second.ogg, false, "second")), 1);
    player.PlaySyncGroup(group);
    SOggSyncGroup& record = *player.SyncGroup(group);
    record.Pass();
    Render<float>(3000);
    player.SetDebugSyncGroup(group);
    ASSERT_EQ(SourceInt(record.alSource, AL_SOURCE_STATE), AL_PLAYING);
    const int32_t offset = SourceInt(record.alSource, AL_SAMPLE_OFFSET);
    ASSERT_GT(offset, 0);

    const float h = static_cast<float>(DebugDraw_LineHeight());
    const float queueTop = 100.0f + 2.0f * h;
    const float linesTop = 100.0f + 4.0f * h;
    for (const float volume : {1.0f, 0.01f}) {
        {
            MutexGuard hold(&record.lock);
            for (int32_t i = 0; i < record.memberCount; ++i) record.members[i].volume = volume;
        }
        Audio_DumpSyncGroups();
        const std::vector<TexturedVertex> v = m_capture->TakeVertices();
        const std::vector<Box> boxes = Rectangles(v);
        ASSERT_EQ(boxes.size(), 3u) << "two blocks and the marker on the first";
        EXPECT_FLOAT_EQ(boxes[0].left, 10.0f);
        EXPECT_FLOAT_EQ(boxes[0].right, 110.0f);
        EXPECT_FLOAT_EQ(boxes[0].top, queueTop);
        EXPECT_FLOAT_EQ(boxes[0].bottom, queueTop + h);
        EXPECT_EQ(boxes[0].colour, 0xffffffffu);
        EXPECT_EQ(boxes[1].colour, 0xff0000ffu);
        EXPECT_FLOAT_EQ(boxes[1].left, 10.0f + static_cast<float>(offset * 100.0 * 2.0 / 16384.0));
        EXPECT_FLOAT_EQ(boxes[1].right - boxes[1].left, 1.0f);
        EXPECT_FLOAT_EQ(boxes[2].left, 115.0f);
        const uint32_t line = volume > 0.01f ? 0xff00ff00u : 0xff0000ffu;
        EXPECT_EQ(GlyphColours(v, linesTop - 2.0f, linesTop + 2.0f * h + 2.0f),
                  (std::vector<uint32_t>{0xff000000u, line}))
            << volume;
        EXPECT_TRUE(GlyphColours(v, linesTop + 2.0f * h + 2.0f, 1000.0f).empty()) << "two members, two lines";
    }

    // Stopped, the group's lines turn magenta and the queue is empty.
    player.StopSyncGroup(group);
    record.Pass();
    ASSERT_EQ(SourceInt(record.alSource, AL_SOURCE_STATE), AL_STOPPED);
    Audio_DumpSyncGroups();
    const std::vector<TexturedVertex> v = m_capture->TakeVertices();
    EXPECT_TRUE(Rectangles(v).empty());
    EXPECT_EQ(GlyphColours(v, linesTop - 2.0f, linesTop + 2.0f * h + 2.0f),
              (std::vector<uint32_t>{0xff000000u, 0xffff00ffu}));
}

} // namespace ogg_sync_group_debug
