#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/run/command_line_flags.h"
#include "foundation/run/run_settings.h"
#include "objects/events/input_event_passes.h"
#include "support/scope_end.h"
#include "support/scripted_window.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"
#include "system/window/main_window.h"

// The passes read the published input through the table the system floor installs, and hand
// events to a recording delivery in place of the game loop's walk over instances.

namespace {

std::vector<std::string> g_log;
bool g_joystickObjects = false;
int g_hasObjectsAsked = 0;

constexpr InputEventDelivery kRecording{
    [](int32_t type, int32_t subtype) { g_log.push_back("all " + std::to_string(type) + " " + std::to_string(subtype)); },
    [](int32_t subtype, float x, float y) {
        g_log.push_back("over " + std::to_string(subtype) + " at " + std::to_string(static_cast<int>(x)) + "," +
                        std::to_string(static_cast<int>(y)));
    },
    [](int32_t x, int32_t y) { g_log.push_back("enter/leave at " + std::to_string(x) + "," + std::to_string(y)); },
    [](int32_t, int32_t) {
        ++g_hasObjectsAsked;
        return g_joystickObjects;
    },
};

using Log = std::vector<std::string>;

class InputPasses : public ::testing::Test {
protected:
    void SetUp() override {
        InputEventDelivery_Install(&kRecording);
        InputPasses_Reset();
        RunSettings_SetNewPackageFormat(false); // a package loaded earlier may have left the newer one
        g_log.clear();
        g_joystickObjects = false;
        g_hasObjectsAsked = 0;
        IO_Update();
    }
    void TearDown() override {
        InputEventDelivery_Install(nullptr);
        InputPasses_Reset();
        RunSettings_SetNewPackageFormat(false);
    }
    static Log Keyboard() {
        g_log.clear();
        HandleKeyboard();
        return g_log;
    }
    static Log Mouse() {
        g_log.clear();
        HandleMouse();
        return g_log;
    }

    ScriptedWindow m_window;
};

// Exactly one of the no-key and any-key events runs for each type every step.
TEST_F(InputPasses, NoKeyRunsTheThreeNoKeyEvents) {
    EXPECT_EQ(Keyboard(), (Log{"all 5 0", "all 9 0", "all 10 0"}));
}

// Keys in ascending order, each key's keyboard event before its press; the any-key events last.
TEST_F(InputPasses, KeysRunInAscendingOrderThenAnyKey) {
    IO_OnKeyDown('B', false);
    IO_Update();
    IO_OnKeyDown('A', false);
    IO_OnKeyUp('C');
    IO_OnKeyDown(5, false); // keys below 8 make no events
    IO_Update();
    EXPECT_EQ(Keyboard(), (Log{"all 5 65", "all 9 65", "all 5 66", "all 10 67", "all 5 1", "all 9 1", "all 10 1"}));
}

// The any-key bytes that recordings carry count as well.
TEST_F(InputPasses, AnyKeyBytesOfARecording) {
    InputSnapshot_Get().keys.anyKeyFlags[ANY_KEY_PRESSED] = 1;
    EXPECT_EQ(Keyboard(), (Log{"all 5 1", "all 9 1", "all 10 0"}));
    InputSnapshot_Get().keys.anyKeyFlags[ANY_KEY_PRESSED] = 0;
    InputSnapshot_Get().keys.anyKeyFlags[ANY_KEY_RELEASED] = 1;
    InputSnapshot_Get().keys.anyKeyFlags[ANY_KEY_DOWN] = 1;
    EXPECT_EQ(Keyboard(), (Log{"all 5 1", "all 9 0", "all 10 1"}));
}

// Code run by the pass that clears a key the pass has not reached yet takes that key's events
// away, as the built-ins' clearing does for the rest of the frame: the pass reads each key as it
// reaches it.
TEST_F(InputPasses, AKeyClearedByAnEarlierKeysEventRunsNoEvent) {
    static constexpr InputEventDelivery kClearing{
        [](int32_t type, int32_t subtype) {
            kRecording.performAll(type, subtype);
            if (type == EVENT_KEYBOARD && subtype == 'A') IO_ClearKey('B');
        },
        kRecording.performAtPoint, kRecording.enterLeave, kRecording.hasObjects};
    InputEventDelivery_Install(&kClearing);
    IO_OnKeyDown('A', false);
    IO_OnKeyDown('B', false);
    IO_Update();
    EXPECT_EQ(Keyboard(), (Log{"all 5 65", "all 9 65", "all 5 1", "all 9 1", "all 10 0"}));
}

// A left press: in the older format the held events come before the pressed ones, in the newer
// after them; the position is the mouse's in the room.
TEST_F(InputPasses, PressingTheLeftButtonInEachFormat) {
    IO_OnMouseMove(40, 50);
    IO_OnMouseDown(1, 40, 50);
    IO_Update();
    const Log held{"over 0 at 40,50", "all 6 50"};
    const Log pressed{"over 4 at 40,50", "all 6 12", "all 6 53"};
    Log older = held;
    older.insert(older.end(), pressed.begin(), pressed.end());
    older.push_back("enter/leave at 40,50");
    EXPECT_EQ(Mouse(), older);
    RunSettings_SetNewPackageFormat(true);
    Log newer = pressed;
    newer.insert(newer.end(), held.begin(), held.end());
    newer.push_back("enter/leave at 40,50");
    EXPECT_EQ(Mouse(), newer);
}

TEST_F(InputPasses, ReleasesNoButtonAndTheWheel) {
    IO_OnMouseDown(3, 0, 0);
    IO_Update();
    IO_OnMouseUp(3, 0, 0);
    IO_OnWheelUp();
    IO_OnWheelDown();
    IO_Update();
    EXPECT_EQ(Mouse(), (Log{"over 3 at 0,0", "over 9 at 0,0", "all 6 13", "all 6 58", "enter/leave at 0,0", "all 6 60",
                            "all 6 61"}));
}

// The right and middle buttons, held at once; buttons 4 and 5 make no mouse events.
TEST_F(InputPasses, EveryHeldButtonRunsItsOwnEvents) {
    IO_OnMouseDown(2, 0, 0);
    IO_OnMouseDown(3, 0, 0);
    IO_OnMouseDown(4, 0, 0);
    IO_Update();
    IO_Update();
    EXPECT_EQ(Mouse(), (Log{"over 1 at 0,0", "all 6 51", "over 2 at 0,0", "all 6 52", "enter/leave at 0,0"}));
}

// With the window hidden no mouse, wheel, enter or leave event runs; the keyboard still does.
TEST_F(InputPasses, AHiddenWindowStopsTheMousePass) {
    IO_OnMouseDown(1, 0, 0);
    IO_OnWheelUp();
    // The input update takes the window's visibility into the snapshot the pass reads.
    Window_State().visible = false;
    AtScopeEnd shown([] {
        Window_State().visible = true;
        InputSnapshot_Get().windowVisible = true;
    });
    IO_Update();
    EXPECT_EQ(Mouse(), Log{});
    EXPECT_EQ(Keyboard().size(), 3u);
}

TEST(MouseOverState, EnterAndLeaveFollowTheLastTwoUpdates) {
    uint16_t state = MOUSE_OVER_INITIAL;
    struct Step {
        bool over, entered, left;
    } steps[] = {{true, true, false}, {true, false, false}, {false, false, true}, {false, false, false}};
    for (const Step& step : steps) {
        state = MouseOver_Next(state, step.over);
        EXPECT_EQ(MouseOver_Entered(state), step.entered) << step.over;
        EXPECT_EQ(MouseOver_Left(state), step.left) << step.over;
    }
    EXPECT_FALSE(MouseOver_Left(MouseOver_Next(MOUSE_OVER_INITIAL, false))) << "made elsewhere: no leave";
}

// No object with a joystick event: the joystick pass asks once and never again; with
// "-nodirectinput" it does not even ask.
TEST_F(InputPasses, JoystickPassAsksOnceAndHonoursNoDirectInput) {
    g_CommandLine.noDirectInput = true;
    AtScopeEnd restore([] { g_CommandLine.noDirectInput = false; });
    HandleJoystick();
    EXPECT_EQ(g_hasObjectsAsked, 0);
    g_CommandLine.noDirectInput = false;
    HandleJoystick();
    HandleJoystick();
    EXPECT_EQ(g_hasObjectsAsked, 24) << "the 24 joystick subtypes, once";
    EXPECT_EQ(g_log, Log{});
}

// Without a delivery (before the game loop installs one) the passes run and reach nobody.
TEST_F(InputPasses, WithoutADeliveryNothingIsReached) {
    InputEventDelivery_Install(nullptr);
    IO_OnKeyDown('A', false);
    IO_Update();
    HandleKeyboard();
    HandleMouse();
    HandleJoystick();
    EXPECT_EQ(g_log, Log{});
}

} // namespace
