#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/buffer/buffer_table.h"
#include "foundation/random_well512.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/run_state.h"
#include "debugger/debugger_state.h"
#include "game/frame/frame_tick.h"
#include "game/frame/main_loop.h"
#include "objects/events/async_requests.h"
#include "objects/events/input_event_passes.h"
#include "support/console_capture.h"
#include "support/file_area_tree.h"
#include "support/scope_end.h"
#include "support/scripted_window.h"
#include "system/general_state.h"
#include "system/input/input_recorder.h"
#include "system/input/input_state.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"
#include "system/input/virtual_keys.h"
#include "system/pause_event.h"

// Whole frames through the main loop with the null graphics device, unpaced: the input update of
// the frame body and the input passes of the step, with a recording delivery standing in for the
// instances that would receive the events.

namespace {

std::vector<std::string> g_events;

constexpr InputEventDelivery kRecording{
    [](int32_t type, int32_t subtype) {
        if (subtype >= 8 || type == EVENT_MOUSE) g_events.push_back(std::to_string(type) + ":" + std::to_string(subtype));
    },
    [](int32_t subtype, float x, float y) {
        g_events.push_back("6:" + std::to_string(subtype) + "@" + std::to_string(static_cast<int>(x)) + "," +
                           std::to_string(static_cast<int>(y)));
    },
    [](int32_t, int32_t) {},
    [](int32_t, int32_t) { return false; },
};

struct FrameResult {
    std::vector<std::string> events;
    uint32_t random;
    bool operator==(const FrameResult&) const = default;
};

class InputFrames : public ::testing::Test {
protected:
    void SetUp() override {
        InputEventDelivery_Install(&kRecording);
        InputPasses_Reset();
        Debugger_SetFrameLimiting(false);
        g_Run.PendingRoom = ROOM_NONE;
        g_Run.RunState = RunLoopState::Running;
        Run_StartClocks();
        IO_Init();
    }
    void TearDown() override {
        g_Run.RunState = RunLoopState::Stopped;
        Debugger_SetFrameLimiting(true);
        InputEventDelivery_Install(nullptr);
        AsyncRequests_Clear();
        IO_Shutdown();
        Buffer_FreeAll();
        Input_Reset();
    }
    // Runs the frames, the messages of frame n arriving before it; the game draws one random
    // number a frame.
    static std::vector<FrameResult> Run(int frames, bool live) {
        std::vector<FrameResult> results;
        for (int n = 0; n < frames; ++n) {
            if (live) {
                if (n == 1) IO_OnKeyDown('G', false);
                if (n == 2) IO_OnMouseMove(3, 4);
                if (n == 2) IO_OnMouseDown(1, 3, 4);
                if (n == 3) IO_OnKeyUp('G');
                if (n == 4) IO_OnMouseUp(1, 3, 4);
            }
            g_events.clear();
            EXPECT_EQ(MainLoop_Run(1), 1);
            results.push_back({g_events, Random_Next()});
        }
        return results;
    }

    FileAreaTree m_tree;
    ScriptedWindow m_window;
    ConsoleCapture m_consoles;
};

// A run recorded with the recorder and played back gives the same key and mouse events and the
// same random numbers, frame for frame.
TEST_F(InputFrames, ARecordedRunPlaysBackTheSameEventsAndRandomNumbers) {
    Random_SetSeed(2024);
    InputRecorder_StartRecording(RECORD_KEYBOARD | RECORD_MOUSE);
    std::vector<FrameResult> recorded = Run(6, true);
    InputRecorder_Save("frames.rec");
    ASSERT_EQ(recorded[1].events, (std::vector<std::string>{"5:71", "9:71", "6:3@0,0"}));

    IO_Shutdown();
    Input_Reset();
    IO_Init();
    Random_SetSeed(5);
    InputRecorder_Load("frames.rec");
    InputRecorder_StartPlayback();
    std::vector<FrameResult> played = Run(6, false);
    EXPECT_EQ(played, recorded);
}

// The main loop copies the pointer block before each tick, so the virtual keys see the pointer of
// the messages pumped after the tick before.
TEST_F(InputFrames, TheMainLoopCopiesThePointersBeforeEachTick) {
    IO_AddVirtualKey(0, 0, 10, 10, 'V');
    IO_OnMouseMove(5, 5);
    IO_OnMouseDown(1, 5, 5);
    EXPECT_EQ(PreviousPointers().records[0].state, 0);
    g_events.clear();
    MainLoop_Run(1);
    EXPECT_TRUE(IO_KeyPressed('V'));
    EXPECT_EQ(g_events[0], "5:86") << "the virtual key's keyboard event";
}

// The window lost the focus between two frames: the next frame, and only it, is the paused one,
// with one console line as the mark is set and one as it goes.
TEST_F(InputFrames, APauseRequestMarksTheNextFrameOnly) {
    AtScopeEnd clear([] { GeneralState_Reset(); });
    RequestPauseEvent();
    EXPECT_FALSE(PauseEvent_PausedThisFrame());
    EXPECT_EQ(MainLoop_Run(1), 1);
    EXPECT_TRUE(PauseEvent_PausedThisFrame());
    EXPECT_EQ(m_consoles.Take(), "Pause event has been registered for this frame\n");
    EXPECT_EQ(MainLoop_Run(1), 1);
    EXPECT_FALSE(PauseEvent_PausedThisFrame());
    EXPECT_EQ(m_consoles.Take(), "Pause event has been unregistered\n");
}

// The main loop leaves after the tick in which the run became head-less (here a key press's event
// makes it so), and a head-less run does not enter it: no tick runs, the game still running.
TEST_F(InputFrames, TheMainLoopLeavesOnceTheRunIsHeadless) {
    static constexpr InputEventDelivery kHeadlessOnKey{
        [](int32_t type, int32_t subtype) {
            g_events.push_back(std::to_string(type) + ":" + std::to_string(subtype));
            if (subtype == 'H') g_CommandLine.headless = true;
        },
        [](int32_t, float, float) {},
        [](int32_t, int32_t) {},
        [](int32_t, int32_t) { return false; },
    };
    AtScopeEnd back([] { g_CommandLine.headless = false; });
    InputEventDelivery_Install(&kHeadlessOnKey);
    EXPECT_EQ(MainLoop_Run(3), 3) << "a run that stays with its window";
    IO_OnKeyDown('H', false);
    EXPECT_EQ(MainLoop_Run(5), 1);
    EXPECT_TRUE(g_CommandLine.headless);
    EXPECT_EQ(g_Run.RunState, RunLoopState::Running);
    EXPECT_EQ(MainLoop_Run(-1), 0);
}

} // namespace
