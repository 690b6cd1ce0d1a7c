#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "foundation/run/timing.h"
#include "foundation/timing_markers.h"
#include "support/fake_timer.h"

namespace timing_markers {

// The recorder on a clock of the test's own, which moves only when the test moves it; every test
// starts from an empty record.
class TimingMarkers : public testing::Test {
protected:
    void SetUp() override {
        Timing_Init();
        TimingMarkers_Reset();
    }
    void TearDown() override { TimingMarkers_Reset(); }
    void Advance(int64_t microseconds) { m_clock.now += microseconds * 1000; }
    static const TimingMarkersState& State() { return TimingMarkers_State(); }

    FakeTimer m_clock{0, 0};
};

TEST_F(TimingMarkers, MarkersNestAndCloseInnermostFirst) {
    TimingBars_BeginFrame();
    const int64_t frameStart = State().frameStart;
    Advance(100);
    TimingBars_Push(kTimingColourUpdate, "Update");
    Advance(50);
    TimingBars_Push(kTimingColourText, "Text");
    Advance(25);
    TimingBars_Pop();
    Advance(10);
    TimingBars_Pop();
    Advance(15);
    // 200 µs of frame: 5,000 frames a second.
    EXPECT_DOUBLE_EQ(TimingBars_EndFrame(), 1000000.0 / 200.0);
    ASSERT_EQ(State().count, 3);
    const struct {
        const char* name;
        uint32_t colour;
        int64_t start, end;
    } expected[] = {{"Total", kTimingColourTotal, 0, 200}, {"Update", kTimingColourUpdate, 100, 185},
                    {"Text", kTimingColourText, 150, 175}};
    for (int32_t i = 0; i < 3; ++i) {
        const TimingMarker& marker = State().markers[i];
        EXPECT_STREQ(marker.name, expected[i].name);
        EXPECT_EQ(marker.colour, expected[i].colour);
        EXPECT_EQ(marker.start - frameStart, expected[i].start) << marker.name;
        EXPECT_EQ(marker.end - frameStart, expected[i].end) << marker.name;
    }
    EXPECT_EQ(State().top, 0);
}

// A push before any frame begins one (with its "Total" first).
TEST_F(TimingMarkers, APushWithoutAFrameBeginsOne) {
    ASSERT_FALSE(State().frameBegun);
    TimingBars_Push(kTimingColourInput, "IO&Corvel");
    EXPECT_TRUE(State().frameBegun);
    ASSERT_EQ(State().count, 2);
    EXPECT_STREQ(State().markers[0].name, "Total");
    EXPECT_STREQ(State().markers[1].name, "IO&Corvel");
}

TEST_F(TimingMarkers, APopOnAnEmptyStackDoesNothing) {
    TimingBars_BeginFrame();
    TimingBars_Pop();
    Advance(40);
    const TimingMarkersState before = State();
    TimingBars_Pop();
    EXPECT_EQ(std::memcmp(&before, &State(), sizeof before), 0);
    EXPECT_EQ(State().markers[0].end - State().markers[0].start, 0);
}

// At 1,024 markers a push records nothing and leaves the stack, so its pop closes the marker that
// encloses it.
TEST_F(TimingMarkers, The1025thPushRecordsNothingAndItsPopClosesTheEnclosingMarker) {
    TimingBars_BeginFrame();
    TimingBars_Push(kTimingColourDraw, "Draw");
    for (int32_t i = 2; i < kTimingMarkerCapacity; ++i) {
        TimingBars_Push(kTimingColourText, "Text");
        TimingBars_Pop();
    }
    ASSERT_EQ(State().count, kTimingMarkerCapacity);
    Advance(30);
    TimingBars_Push(kTimingColourText, "one too many");
    EXPECT_EQ(State().count, kTimingMarkerCapacity);
    EXPECT_EQ(State().top, 2);
    Advance(20);
    TimingBars_Pop();
    EXPECT_EQ(State().top, 1);
    EXPECT_EQ(State().markers[1].end - State().markers[1].start, 50);
}

// Deeper than 21 open markers: the push records nothing, and its pop closes nothing, so the
// enclosing markers keep their own ends.
TEST_F(TimingMarkers, PushesPastTheDeepestLevelAreBalancedByTheirPops) {
    TimingBars_BeginFrame();
    for (int32_t depth = 1; depth < kTimingMarkerDepth; ++depth) TimingBars_Push(kTimingColourText, "nested");
    ASSERT_EQ(State().top, kTimingMarkerDepth);
    const int32_t count = State().count;
    TimingBars_Push(kTimingColourText, "too deep");
    TimingBars_Push(kTimingColourText, "deeper still");
    EXPECT_EQ(State().count, count);
    Advance(10);
    TimingBars_Pop();
    TimingBars_Pop();
    EXPECT_EQ(State().top, kTimingMarkerDepth);
    Advance(10);
    TimingBars_Pop();
    EXPECT_EQ(State().top, kTimingMarkerDepth - 1);
    EXPECT_EQ(State().markers[count - 1].end - State().markers[count - 1].start, 20);
}

TEST_F(TimingMarkers, BeginningAFrameClearsTheMarkersAndTheDrawCounters) {
    TimingBars_BeginFrame();
    TimingBars_CountTextureBind();
    TimingBars_CountDrawCall();
    TimingBars_CountDrawCall();
    EXPECT_EQ(State().textureBinds, 1);
    EXPECT_EQ(State().drawCalls, 2);
    TimingBars_Push(kTimingColourDraw, "Draw");
    TimingBars_BeginFrame();
    EXPECT_EQ(State().count, 1);
    EXPECT_EQ(State().top, 1);
    EXPECT_EQ(State().textureBinds, 0);
    EXPECT_EQ(State().drawCalls, 0);
}

TEST_F(TimingMarkers, AScopeClosesItsMarkerAtItsEnd) {
    TimingBars_BeginFrame();
    {
        TimingScope scope(kTimingColourScroll, "Scroll");
        EXPECT_EQ(State().top, 2);
        Advance(7);
    }
    EXPECT_EQ(State().top, 1);
    EXPECT_EQ(State().markers[1].end - State().markers[1].start, 7);
}

// The frame loop's wait comes between one scene's close and the next one's open: the frame its
// push begins is the next scene's, which keeps the wait (from the frame's start) and measures its
// rate from its own "Total"; a frame the scene itself begins starts over.
TEST_F(TimingMarkers, TheWaitBeforeTheSceneSurvivesItsOpen) {
    TimingBars_BeginFrame();
    TimingBars_EndFrame();
    TimingMarkers_State().frameBegun = false; // the scene's close
    const int64_t waitStart = Timing_Time();
    TimingBars_Push(kTimingColourWait, "TimingWait");
    Advance(3000);
    TimingBars_Pop();
    Advance(5);
    TimingBars_BeginFrame(); // the scene's open
    Advance(200);
    TimingBars_Push(kTimingColourUpdate, "Update");
    Advance(100);
    TimingBars_Pop();
    EXPECT_DOUBLE_EQ(TimingBars_EndFrame(), 1000000.0 / 300.0) << "the rate of the scene alone";
    EXPECT_EQ(State().frameStart, waitStart);
    ASSERT_EQ(State().count, 3);
    const struct {
        const char* name;
        int64_t start, end;
    } expected[] = {{"TimingWait", 0, 3000}, {"Total", 3005, 3305}, {"Update", 3205, 3305}};
    for (int32_t i = 0; i < 3; ++i) {
        const TimingMarker& marker = State().markers[i];
        EXPECT_STREQ(marker.name, expected[i].name);
        EXPECT_EQ(marker.start - waitStart, expected[i].start) << marker.name;
        EXPECT_EQ(marker.end - waitStart, expected[i].end) << marker.name;
    }

    // The next scene opens on a frame of its own making: nothing of the last one stays.
    TimingMarkers_State().frameBegun = false;
    TimingBars_BeginFrame();
    Advance(10);
    TimingBars_BeginFrame();
    ASSERT_EQ(State().count, 1);
    EXPECT_EQ(State().totalIndex, 0);
    EXPECT_EQ(State().frameStart, Timing_Time());
}

// A marker still open when the scene opens is closed there: the scene's own markers nest in the
// new "Total" alone.
TEST_F(TimingMarkers, AMarkerOpenAtTheScenesOpenIsClosedThere) {
    TimingBars_Push(kTimingColourWait, "TimingWait");
    Advance(40);
    TimingBars_BeginFrame();
    EXPECT_EQ(State().top, 1);
    ASSERT_EQ(State().count, 2);
    EXPECT_STREQ(State().markers[0].name, "TimingWait");
    EXPECT_EQ(State().markers[0].end - State().markers[0].start, 40);
    Advance(60);
    EXPECT_DOUBLE_EQ(TimingBars_EndFrame(), 1000000.0 / 60.0);
}

} // namespace timing_markers
