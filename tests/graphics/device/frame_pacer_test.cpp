#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/draw_registrars.h"
#include "game/start/command_line.h"
#include "graphics/device/frame_pacer.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/window_mode.h"
#include "platform/gpu/graphics_device_layer.h"
#include "platform/window/window_layer.h"
#include "script/builtins/builtin_functions.h"
#include "support/call_builtin.h"
#include "support/command_line_reset.h"
#include "support/console_capture.h"
#include "system/window/main_window.h"

namespace {

constexpr const char* kNotSupported =
    "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n";
constexpr const char* kOutOfBounds = "Vsync wait times out of bounds - reverting to sleep based timing\n";

// The device as the pacer sees it: a clock that only the pacer's waits and the blank waits move, a
// vertical blank that takes as long as the test says (or cannot be waited for), the display's
// rates as the test gives them, and counts of presents and swap intervals.
struct TestDevice {
    int64_t now = 1000000;
    std::vector<int64_t> waits;
    bool blankSupported = true;
    int64_t blankTakes = 0;
    int32_t blanks = 0;
    bool outputKnown = false;
    GpuOutput output;
    bool swapTaken = true;
    std::vector<int32_t> intervals;
    int32_t presents = 0;
};
TestDevice g_device;

int64_t TestNow() { return g_device.now; }
void TestWait(int64_t microseconds) {
    g_device.waits.push_back(microseconds);
    g_device.now += microseconds;
}
bool TestBlank() {
    ++g_device.blanks;
    if (!g_device.blankSupported) return false;
    g_device.now += g_device.blankTakes;
    return true;
}
bool TestOutput(GpuOutput* output) {
    if (!g_device.outputKnown) return false;
    *output = g_device.output;
    return true;
}
bool TestSwapInterval(int32_t interval) {
    g_device.intervals.push_back(interval);
    return g_device.swapTaken;
}
void TestPresent() { ++g_device.presents; }

RValue Bool(bool value) { return RValue_Number(value ? 1.0 : 0.0); }

void RegisterGraphicsNames() {
    int32_t index;
    if (!Function_Find("display_reset", &index)) RegisterGraphicsFunctions();
}

class FramePacer : public testing::Test {
protected:
    void SetUp() override {
        g_device = TestDevice{};
        m_layer = NullGraphicsDeviceLayer;
        m_layer.name = "pacing test";
        m_layer.waitForVerticalBlank = TestBlank;
        m_layer.output = TestOutput;
        m_layer.setSwapInterval = TestSwapInterval;
        m_layer.present = TestPresent;
        GraphicsDeviceLayer_Install(&m_layer);
        WindowState_Reset();
        GR_FramePacer_Reset();
        Pacer().clock = {TestNow, TestWait};
    }
    void TearDown() override {
        if (GR_D3D_HasDevice()) GR_D3D_Finish();
        GR_D3D_SetVsync(false);
        GraphicsDeviceLayer_Install(nullptr);
        GR_FramePacer_Reset();
        WindowState_Reset();
    }
    static GR_FramePacer& Pacer() { return GR_GetFramePacer(); }
    // A pass that starts `since` microseconds after the last one ended, with that slack.
    static bool PaceAfter(int64_t since, int64_t slack) {
        Pacer().lastTime = g_device.now - since;
        Pacer().slack = slack;
        return GR_D3D_PaceFrame();
    }
    GraphicsDeviceLayer m_layer{};
};

// The frame period is the whole microseconds of a frame; the wait ends 1.5 ms before the frame is
// due, the slack moving the due time, and a frame at or past its due time is not paced at all.
TEST_F(FramePacer, TheWaitEndsBeforeTheFrameIsDueAndALateFrameIsNotPaced) {
    struct Case {
        int32_t fps;
        int64_t since;
        int64_t slack;
        bool notPaced;
        int64_t wait; // -1: none
    } cases[] = {
        {60, 0, 0, false, 16666 - 1500},
        {50, 0, 0, false, 20000 - 1500},
        {144, 0, 0, false, 6944 - 1500},
        {60, 5000, 0, false, 16666 - 1500 - 5000},
        {60, 5000, 300, false, 16666 - 1500 - 5000 + 300},
        {60, 16000, 0, false, 0}, // inside the last 1.5 ms: the blank alone
        {60, 16665, 0, false, 0},
        {60, 16666, 0, true, -1},
        {60, 16667, 0, true, -1},
        {60, 16666, 1, false, 0}, // slack in hand keeps it in time
        {60, 16000, -666, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, " << c.since << " us after, slack " << c.slack);
        GR_FramePacer_SetTarget(c.fps, 1);
        g_device.waits.clear();
        g_device.blanks = 0;
        EXPECT_EQ(PaceAfter(c.since, c.slack), c.notPaced);
        if (c.wait < 0) {
            EXPECT_TRUE(g_device.waits.empty());
            EXPECT_EQ(g_device.blanks, 0);
        } else {
            ASSERT_EQ(g_device.waits.size(), 1u);
            EXPECT_EQ(g_device.waits[0], c.wait);
            EXPECT_EQ(g_device.blanks, 1);
        }
    }
}

// A late frame is presented at once: with one blank per frame asked for it is still synced to the
// blank, without none; a paced frame always is. Pacing off (no blanks per frame) never waits.
TEST_F(FramePacer, TheSyncIntervalFollowsTheBlanksPerFrameWhenTheFrameIsLate) {
    struct Case {
        int32_t framesPerRefreshSync;
        int64_t since;
        int32_t interval;
        bool waited;
    } cases[] = {
        {1, 16667, 1, false},
        {0, 16667, 0, false},
        {2, 16667, 1, false},
        {1, 1000, 1, true},
        {0, 1000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.framesPerRefreshSync << " blanks, " << c.since << " us after");
        GR_FramePacer_SetTarget(60, c.framesPerRefreshSync);
        g_device.waits.clear();
        Pacer().lastTime = g_device.now - c.since;
        Pacer().slack = 0;
        g_device.blankTakes = 700;
        EXPECT_EQ(GR_D3D_ChooseSyncInterval(), c.interval);
        EXPECT_EQ(!g_device.waits.empty(), c.waited);
        EXPECT_EQ(Pacer().pacingWait, c.waited ? g_device.waits[0] + 700 : 0);
    }
}

// The first pass has no earlier end to measure against and leaves the slack alone; later passes
// carry the error over, bounded by one refresh period either way.
TEST_F(FramePacer, TheSlackIsCarriedFromTheSecondPassAndBoundedByARefreshPeriod) {
    GR_FramePacer_SetTarget(60, 1);
    Pacer().slack = 1234;
    g_device.blankTakes = 2000;
    GR_D3D_PaceFrame();
    EXPECT_EQ(Pacer().slack, 1234) << "first pass";
    EXPECT_EQ(Pacer().lastTime, g_device.now);

    struct Case {
        int64_t previousEndAgo; // how long before this pass's start the pass before ended
        int64_t slack;
        int64_t blankTakes;
        int64_t expected;
    } cases[] = {
        // Started right on time: the wait ends 1.5 ms early and the blank takes its share.
        {0, 0, 1000, 16666 - (16666 - 1500) - 1000},
        {0, 0, 1500, 0},
        {0, 0, 40000, -16666},
        {0, 16666, 0, 1500}, // a long wait, ending 1.5 ms early again
        {16000, -5000, 0, -5000 + 16666 - 16000 - 0 - 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previousEndAgo << " us ago, slack " << c.slack << ", blank " << c.blankTakes);
        g_device.blankTakes = c.blankTakes;
        PaceAfter(c.previousEndAgo, c.slack);
        EXPECT_EQ(Pacer().slack, c.expected);
    }
    // Unpaced passes carry the whole error, up to the bound.
    GR_FramePacer_SetTarget(60, 0);
    PaceAfter(0, 16000);
    EXPECT_EQ(Pacer().slack, 16666);
    PaceAfter(40000, 0);
    EXPECT_EQ(Pacer().slack, -16666);
}

// The wait samples fill a window of the last 59: ten over 1.1 refresh periods inside it give the
// blank pacing up, with its line, and the window starts empty again.
TEST_F(FramePacer, TenOverLongBlankWaitsAmongTheLast59GiveThePacingUp) {
    constexpr int64_t kLong = 18400; // over 1.1 x 16,666.7
    constexpr int64_t kShort = 18300;
    struct Case {
        const char* name;
        std::vector<int64_t> samples;
        bool gaveUp;
    } cases[] = {
        {"nine long", std::vector<int64_t>(9, kLong), false},
        {"ten long", std::vector<int64_t>(10, kLong), true},
        {"ten long but the first 59 back", {}, true},
        {"ten long but the first 60 back", {}, false},
    };
    // One long, then short ones, then nine long: the first long one is still inside the window
    // when it is the 59th sample from the end, and has left it at the 60th.
    cases[2].samples.push_back(kLong);
    cases[2].samples.insert(cases[2].samples.end(), 49, kShort);
    cases[2].samples.insert(cases[2].samples.end(), 9, kLong);
    cases[3].samples.push_back(kLong);
    cases[3].samples.insert(cases[3].samples.end(), 50, kShort);
    cases[3].samples.insert(cases[3].samples.end(), 9, kLong);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GR_FramePacer_Reset();
        Pacer().clock = {TestNow, TestWait};
        GR_FramePacer_SetTarget(60, 1);
        ConsoleCapture console;
        for (int64_t sample : c.samples) {
            g_device.blankTakes = sample;
            EXPECT_FALSE(PaceAfter(0, 0));
        }
        EXPECT_EQ(Pacer().vsyncTimingFailed, c.gaveUp);
        EXPECT_EQ(console.Output(), c.gaveUp ? kOutOfBounds : "");
        if (c.gaveUp) {
            EXPECT_EQ(Pacer().overLongCount, 0);
        }
    }
}

// A device that cannot wait for the blank gives the pacing up at the first pass, which still
// counts as paced; from then on the vsync setting is the interval (at the blanks per frame) and
// nothing waits for the blank, until the window moves to another display.
TEST_F(FramePacer, WithoutABlankWaitThePacingFallsBackUntilANewDisplay) {
    ConsoleCapture console;
    g_device.blankSupported = false;
    g_device.outputKnown = true;
    g_device.output = {0, 0.0f, 0.0f};
    GR_D3D_SetVsync(true);
    GR_FramePacer_SetTarget(60, 1);
    GR_D3D_TrackRefreshRate();
    EXPECT_EQ(GR_D3D_ChooseSyncInterval(), 1);
    EXPECT_EQ(console.Take(), kNotSupported);
    EXPECT_TRUE(Pacer().vsyncTimingFailed);
    EXPECT_EQ(g_device.blanks, 1);

    struct Case {
        bool vsync;
        int32_t framesPerRefreshSync;
        int32_t interval;
    } cases[] = {{true, 1, 1}, {true, 2, 2}, {false, 0, 0}};
    for (const Case& c : cases) {
        GR_D3D_SetVsync(c.vsync);
        GR_FramePacer_SetTarget(60, c.framesPerRefreshSync);
        g_device.waits.clear();
        EXPECT_EQ(GR_D3D_ChooseSyncInterval(), c.interval) << c.framesPerRefreshSync;
        EXPECT_TRUE(g_device.waits.empty());
        EXPECT_EQ(g_device.blanks, 1) << "not asked again";
    }
    GR_D3D_TrackRefreshRate();
    EXPECT_TRUE(Pacer().vsyncTimingFailed) << "the same display";
    g_device.output.display = 1;
    GR_D3D_TrackRefreshRate();
    EXPECT_FALSE(Pacer().vsyncTimingFailed) << "a new display tries again";
    EXPECT_EQ(console.Take(), "");
}

// Over-long waits on one display give the pacing up; on the next display it runs again with an
// empty window. The window mode change clears the fall-back too, keeping the samples.
TEST_F(FramePacer, ANewDisplayOrWindowModeTurnsThePacingBackOn) {
    ConsoleCapture console;
    g_device.outputKnown = true;
    g_device.output = {0, 0.0f, 0.0f};
    GR_D3D_TrackRefreshRate();
    GR_FramePacer_SetTarget(60, 1);
    g_device.blankTakes = 30000;
    for (int i = 0; i < 10; ++i) PaceAfter(0, 0);
    ASSERT_TRUE(Pacer().vsyncTimingFailed);
    EXPECT_EQ(console.Take(), kOutOfBounds);
    g_device.blankTakes = 30000;
    for (int i = 0; i < 3; ++i) PaceAfter(0, 0);
    g_device.output.display = 2;
    GR_D3D_TrackRefreshRate();
    EXPECT_FALSE(Pacer().vsyncTimingFailed);
    EXPECT_EQ(Pacer().writeIndex, 0);
    EXPECT_EQ(Pacer().overLongCount, 0);

    for (int i = 0; i < 4; ++i) PaceAfter(0, 0);
    Pacer().vsyncTimingFailed = true;
    GR_FramePacer_WindowModeChanged();
    EXPECT_FALSE(Pacer().vsyncTimingFailed);
    EXPECT_EQ(Pacer().overLongCount, 4) << "the window mode keeps the samples";
}

// The rate used is the compositor's, unless the display's settings differ from it by more than 1 %
// and are lower; an unknown rate (0) from either source keeps what was known.
TEST_F(FramePacer, TheRefreshRateIsTheSmallerOfTheTwoSourcesUnlessTheyAgree) {
    struct Case {
        float compositor;
        float settings;
        float expected;
        bool known;
    } cases[] = {
        {60.0f, 144.0f, 60.0f, true},
        {59.94f, 60.0f, 59.94f, true},
        {60.0f, 50.0f, 50.0f, true},
        {75.0f, 0.0f, 75.0f, true},
        {144.0f, 144.0f, 144.0f, true},
        {0.0f, 0.0f, 60.0f, false},
    };
    g_device.outputKnown = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.compositor << " Hz from the compositor, " << c.settings << " Hz set");
        GR_FramePacer_Reset();
        Pacer().clock = {TestNow, TestWait};
        g_device.output = {0, c.compositor, c.settings};
        GR_D3D_TrackRefreshRate();
        EXPECT_FLOAT_EQ(GR_D3D_GetRefreshRate(), c.expected);
        EXPECT_EQ(Pacer().refreshRateKnown, c.known);
        // The over-long bound follows the rate: a wait just over 1.1 periods counts.
        g_device.blankTakes = static_cast<int64_t>(1.1f * 1000000.0f / c.expected) + 2;
        GR_FramePacer_SetTarget(30, 1);
        PaceAfter(0, 0);
        EXPECT_EQ(Pacer().overLongCount, 1);
    }
    GR_FramePacer_Reset();
    g_device.output = {0, 50.0f, 50.0f};
    GR_D3D_TrackRefreshRate();
    g_device.output = {0, 0.0f, 0.0f};
    GR_D3D_TrackRefreshRate();
    EXPECT_FLOAT_EQ(GR_D3D_GetRefreshRate(), 50.0f) << "0 keeps the last rate";
    g_device.outputKnown = false;
    g_device.output = {0, 30.0f, 30.0f};
    GR_D3D_TrackRefreshRate();
    EXPECT_FLOAT_EQ(GR_D3D_GetRefreshRate(), 50.0f) << "a display that cannot be told keeps it too";
}

// A rate of 0 never reaches a division: the last rate stays.
TEST_F(FramePacer, ATargetRateOfZeroKeepsTheLastRate) {
    GR_FramePacer_SetTarget(50, 1);
    GR_FramePacer_SetTarget(0, 1);
    EXPECT_EQ(Pacer().targetFps, 50);
    PaceAfter(0, 0);
    ASSERT_EQ(g_device.waits.size(), 1u);
    EXPECT_EQ(g_device.waits[0], 20000 - 1500);
}

// While a window change waits to be applied at the next tick, the pacing only moves its clock.
TEST_F(FramePacer, AWindowChangeAboutToBeAppliedIsNotPaced) {
    GR_FramePacer_SetTarget(60, 1);
    Window_RequestDisplayReset();
    EXPECT_FALSE(PaceAfter(0, 0));
    EXPECT_TRUE(g_device.waits.empty());
    EXPECT_EQ(g_device.blanks, 0);
    EXPECT_EQ(Pacer().lastTime, g_device.now);
}

// The tick may leave a frame's wait to the present only when the present waits for the blank: the
// device took an interval above 0 and the display told its rate.
TEST_F(FramePacer, PresentsWaitForTheBlankOnlyWhenTheDeviceTookTheIntervalAtAKnownRate) {
    struct Case {
        bool taken;
        int32_t interval;
        float rate;
        bool waits;
    } cases[] = {
        {true, 1, 60.0f, true}, {true, 2, 60.0f, true}, {false, 1, 60.0f, false},
        {true, 0, 60.0f, false}, {true, 1, 0.0f, false},
    };
    g_device.outputKnown = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << (c.taken ? " taken" : " refused") << " at " << c.rate);
        GR_FramePacer_Reset();
        g_device.swapTaken = c.taken;
        g_device.intervals.clear();
        g_device.output = {0, c.rate, c.rate};
        GR_D3D_TrackRefreshRate();
        GR_D3D_ApplySwapInterval(c.interval);
        GR_D3D_ApplySwapInterval(c.interval);
        EXPECT_EQ(g_device.intervals, std::vector<int32_t>{c.interval}) << "handed over once";
        EXPECT_EQ(GR_FramePacer_PresentWaitsForBlank(), c.waits);
    }
}

// A frame that is not presented is still paced; a presented one is paced by its present, which
// leaves the pacing's wait out of the present's time. The frame before a window change is applied
// presents nothing.
TEST_F(FramePacer, EndFramePacesWithOrWithoutAPresent) {
    WindowLayer window = NullWindowLayer;
    WindowLayer_Install(&window);
    ASSERT_TRUE(GR_D3D_Init(64, 48, kStartShowOnce));
    GR_FramePacer_SetTarget(60, 1);
    g_device.blankTakes = 400;

    GR_BeginFrame();
    Pacer().lastTime = g_device.now;
    ASSERT_TRUE(GR_EndFrame(false));
    EXPECT_EQ(g_device.presents, 0);
    EXPECT_EQ(g_device.waits, std::vector<int64_t>{16666 - 1500});
    EXPECT_EQ(g_device.blanks, 1);
    EXPECT_EQ(GR_GetDisplay().presentTime, 0);

    GR_BeginFrame();
    Pacer().lastTime = g_device.now;
    Pacer().slack = 0;
    ASSERT_TRUE(GR_EndFrame(true));
    EXPECT_EQ(g_device.presents, 1);
    EXPECT_EQ(g_device.waits.size(), 2u);
    EXPECT_EQ(Pacer().pacingWait, 16666 - 1500 + 400);
    EXPECT_EQ(g_device.intervals, std::vector<int32_t>{1});

    // display_reset during a frame: that frame's present is skipped, and the next tick applies the
    // change before its frame, which presents again.
    RegisterGraphicsNames();
    GR_FramePacer_SetTarget(60, 0);
    GR_BeginFrame();
    CallBuiltin("display_reset", {RValue_Number(0), RValue_Number(1)});
    ASSERT_TRUE(GR_EndFrame(true));
    EXPECT_EQ(g_device.presents, 1) << "skipped";
    EXPECT_EQ(g_device.waits.size(), 2u);
    ConsoleCapture console;
    ASSERT_EQ(Window_CountDisplayChange(), DisplayChangeStep::Apply);
    GR_ApplyWindowChange();
    EXPECT_EQ(console.Output(), "Resizing swap chain...\n");
    GR_BeginFrame();
    ASSERT_TRUE(GR_EndFrame(true));
    EXPECT_EQ(g_device.presents, 2);
    GR_D3D_Finish();
    WindowLayer_Install(nullptr);
}

// The timing method is 1 (blank timing) until 0 is chosen; other values change nothing.
TEST_F(FramePacer, TheTimingMethodRoundTrips) {
    RegisterGraphicsNames();
    EXPECT_EQ(CallBuiltinReal("display_get_timing_method", {}), 1.0);
    struct Case {
        double set;
        double expected;
    } cases[] = {{0, 0}, {2, 0}, {-1, 0}, {1, 1}, {2, 1}, {0, 0}};
    for (const Case& c : cases) {
        CallBuiltin("display_set_timing_method", {RValue_Number(c.set)});
        EXPECT_EQ(CallBuiltinReal("display_get_timing_method", {}), c.expected) << c.set;
        EXPECT_EQ(Pacer().sleepTiming, c.expected == 0.0);
    }
}

// The sleep margin is the frame wait's; "-sleepmargin" sets the same one.
TEST_F(FramePacer, TheSleepMarginRoundTripsAndTheCommandLineSetsIt) {
    RegisterGraphicsNames();
    ResetCommandLineEffects();
    struct Case {
        double set;
        double expected;
    } cases[] = {{4, 4}, {0, 0}, {25, 25}, {-3, 0}};
    for (const Case& c : cases) {
        CallBuiltin("display_set_sleep_margin", {RValue_Number(c.set)});
        EXPECT_EQ(CallBuiltinReal("display_get_sleep_margin", {}), c.expected) << c.set;
    }
    ParseCommandLine("-sleepmargin 3");
    EXPECT_EQ(CallBuiltinReal("display_get_sleep_margin", {}), 3.0);
    ResetCommandLineEffects();
    EXPECT_EQ(CallBuiltinReal("display_get_sleep_margin", {}), TIMING_DEFAULT_SLEEP_MARGIN);
}

// display_reset takes the antialiasing level the device supports (else 0) and the vsync setting,
// and has the change applied at the next tick; called with one argument it keeps vsync as it was.
TEST_F(FramePacer, DisplayResetSetsLevelAndVsyncForTheNextTick) {
    RegisterGraphicsNames();
    m_layer.sampleCounts = [] { return uint32_t{2 | 4}; };
    WindowLayer window = NullWindowLayer;
    WindowLayer_Install(&window);
    ASSERT_TRUE(GR_D3D_Init(64, 48, kStartShowOnce));
    struct Case {
        std::vector<RValue> arguments;
        int32_t level;
        bool vsync;
    } cases[] = {
        {{RValue_Number(4), Bool(true)}, 4, true},
        {{RValue_Number(8), Bool(true)}, 0, true},
        {{RValue_Number(2 + 256), Bool(false)}, 2, false},
        {{RValue_Number(4)}, 4, false},
        {{RValue_Number(0), Bool(true)}, 0, true},
        {{RValue_Number(2)}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        Window_State().displayChange.countdown = 0;
        EXPECT_EQ(CallBuiltinError("display_reset", c.arguments), "");
        EXPECT_EQ(GR_D3D_GetMultisampleLevel(), c.level);
        EXPECT_EQ(GR_GetDisplay().vsync, c.vsync);
        EXPECT_EQ(Window_State().displayChange.countdown, 1);
        EXPECT_EQ(Window_CountDisplayChange(), DisplayChangeStep::Apply);
    }
    GR_D3D_Finish();
    WindowLayer_Install(nullptr);
}

// The rate is 60 until the display tells another.
TEST_F(FramePacer, TheFrequencyIsTheTrackedRate) {
    RegisterGraphicsNames();
    EXPECT_EQ(CallBuiltinReal("display_get_frequency", {}), 60.0);
    g_device.outputKnown = true;
    g_device.output = {0, 75.0f, 75.0f};
    GR_D3D_TrackRefreshRate();
    EXPECT_EQ(CallBuiltinReal("display_get_frequency", {}), 75.0);
}

} // namespace
