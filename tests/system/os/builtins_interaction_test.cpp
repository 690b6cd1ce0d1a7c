/*
 * The tests drive the input built-ins by name through the script function table and compare their
 * answers with input fed in by hand. Key, mouse and wheel messages go in through the IO_On
 * functions, IO_Update turns them into the frame's state, and the built-ins then read that state,
 * so a test delivers, updates and asks in that order. The direct key checks and Num Lock bypass
 * the frame and read the scripted window's key table instead. The function table, the package
 * format flag, the gesture settings and the caption are shared by the whole process, so the tests
 * put them back when they end.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/run/run_settings.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/package/game_header.h"
#include "script/script_hooks.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/saved_floor_hooks.h"
#include "support/scope_end.h"
#include "support/scripted_window.h"
#include "system/input/gestures.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"
#include "system/input/virtual_keys.h"
#include "system/os/builtins_interaction.h"
#include "system/system_registrars.h"
#include "system/window/main_window.h"

namespace {

RValue Number(double value) {
    RValue v{};
    RValue_InitUndefined(&v);
    RValue_SetReal(&v, value);
    return v;
}

// The built-ins called as scripts call them: the interaction family registered into an empty table
// for a package of the newer format, and the general family's input names under their own names.
class InteractionBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        // The table is emptied and the format flag set before the registration, so the registrar
        // starts from nothing and runs under the newer format. In the other order, names left by
        // an earlier test could answer the calls.
        Function_FreeTable();
        RunSettings_SetNewPackageFormat(true);
        RegisterInteractionFunctions();
        // The last field is the argument count the name is registered with.
        // device_mouse_dbclick_enable has 0, which lets a test below call it with no argument.
        for (auto [name, routine, count] : std::initializer_list<std::tuple<const char*, BuiltinFn, int32_t>>{
                 {"device_mouse_check_button", F_DeviceMouseCheckButton, 2},
                 {"device_mouse_raw_x", F_DeviceMouseRawX, 1},
                 {"device_mouse_x", F_DeviceMouseX, 1},
                 {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 1},
                 {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0},
                 {"virtual_key_add", F_VirtualKeyAdd, 5},
                 {"virtual_key_delete", F_VirtualKeyDelete, 1},
                 {"virtual_key_show", F_VirtualKeyShow, 1}})
            Function_Add(name, routine, count);
        // One update straight after the start gives the tests a frame with no input, so the first
        // message a test sends shows up as a change.
        IO_Init();
        IO_Update();
    }
    void TearDown() override {
        IO_Shutdown();
        Function_FreeTable();
        RunSettings_SetNewPackageFormat(false);
    }
    // A result that is not a number becomes -999, a value none of the tests expects, so an
    // undefined answer fails a comparison with 0 instead of passing for it.
    double Call(const char* name, std::vector<RValue> arguments = {}) {
        RValue result = CallBuiltin(name, std::move(arguments));
        return RValue_Kind(&result) == KIND_NUMBER ? result.real : -999;
    }
    bool Undefined(const char* name, std::vector<RValue> arguments) {
        RValue result = CallBuiltin(name, std::move(arguments));
        return RValue_Kind(&result) == KIND_UNDEFINED;
    }

    ScriptedWindow m_window;
    ConsoleCapture m_consoles;
};

// Code 0 asks whether no key is held and code 1 whether some key is. Codes outside the key table,
// such as 300 and -5, answer 0.
TEST_F(InteractionBuiltins, KeyboardChecksReadNoKeyAnyKeyAndKeys) {
    EXPECT_EQ(Call("keyboard_check", {Number(0)}), 1);
    EXPECT_EQ(Call("keyboard_check", {Number(1)}), 0);
    // The message comes first and the update second: the checks read the frame's state, which the
    // update builds.
    IO_OnKeyDown('A', false);
    IO_Update();
    EXPECT_EQ(Call("keyboard_check", {Number('A')}), 1);
    EXPECT_EQ(Call("keyboard_check", {Number(1)}), 1);
    EXPECT_EQ(Call("keyboard_check_pressed", {Number(1)}), 1);
    EXPECT_EQ(Call("keyboard_check_pressed", {Number(0)}), 0);
    EXPECT_EQ(Call("keyboard_check_pressed", {Number(300)}), 0);
    EXPECT_EQ(Call("keyboard_check", {Number(-5)}), 0);
    IO_OnKeyUp('A');
    IO_Update();
    EXPECT_EQ(Call("keyboard_check", {Number(0)}), 1) << "no key held although one was released this frame";
    EXPECT_EQ(Call("keyboard_check_released", {Number('A')}), 1);
    EXPECT_EQ(Call("keyboard_check_released", {Number(0)}), 0);
}

// The map applies to the messages that follow.
TEST_F(InteractionBuiltins, KeyboardMapReportsTheMappedKey) {
    // With 65 mapped to 66, a message for A is recorded as B, so the frame holds 66 and not 65.
    // Unsetting the map makes 65 answer itself again.
    Call("keyboard_set_map", {Number(65), Number(66)});
    EXPECT_EQ(Call("keyboard_get_map", {Number(65)}), 66);
    IO_OnKeyDown(65, false);
    IO_Update();
    EXPECT_EQ(Call("keyboard_check", {Number(66)}), 1);
    EXPECT_EQ(Call("keyboard_check", {Number(65)}), 0);
    Call("keyboard_unset_map");
    EXPECT_EQ(Call("keyboard_get_map", {Number(65)}), 65);
}

// The physical state, not the frame's: mouse buttons (codes below 8) are no keys for "any".
TEST_F(InteractionBuiltins, KeyboardCheckDirectReadsTheKeysNow) {
    // The high bit, 0x80, marks a key as down. Slot 1 of the table is the left mouse button, while
    // the argument 1 asks for some key, so this button must not make the answer 1; Z below does.
    ScriptedWindow::keys[1] = 0x80;
    EXPECT_EQ(Call("keyboard_check_direct", {Number(1)}), 0);
    ScriptedWindow::keys[int{'Z'}] = 0x80;
    EXPECT_EQ(Call("keyboard_check_direct", {Number(1)}), 1);
    EXPECT_EQ(Call("keyboard_check_direct", {Number('Z')}), 1);
    EXPECT_EQ(Call("keyboard_check", {Number('Z')}), 0) << "the snapshot knows nothing of it";
    EXPECT_EQ(Call("keyboard_check_direct", {Number(999)}), 0);
}

// Num Lock reads on while toggled and not held; setting it shows the game a press and release and
// turns the game's own toggle.
TEST_F(InteractionBuiltins, NumLockIsTheGamesOwn) {
    EXPECT_EQ(Call("keyboard_get_numlock"), 0);
    // The getter sees the new toggle at once, but the press and release reach the checks with the
    // next update. Both fall into that one frame, so pressed and released answer 1 together.
    Call("keyboard_set_numlock", {Number(1)});
    EXPECT_EQ(Call("keyboard_get_numlock"), 1);
    IO_Update();
    EXPECT_EQ(Call("keyboard_check_pressed", {Number(VK_NUMLOCK)}), 1);
    EXPECT_EQ(Call("keyboard_check_released", {Number(VK_NUMLOCK)}), 1);
    // This update ends the frame with the press in it. Without it the check below could not tell
    // the first call's press from one sent by the second call.
    IO_Update();
    Call("keyboard_set_numlock", {Number(1)});
    IO_Update();
    EXPECT_EQ(Call("keyboard_check_pressed", {Number(VK_NUMLOCK)}), 0) << "already on: nothing sent";
    // 0x81 is the down bit 0x80 together with the toggle bit 0x01.
    ScriptedWindow::keys[VK_NUMLOCK] = 0x81;
    EXPECT_EQ(Call("keyboard_get_numlock"), 0) << "held";
}

TEST_F(InteractionBuiltins, SyntheticKeysReachOnlyTheGamesInput) {
    // 'K' is 75, so the argument is 331, and its low byte, 331 - 256 = 75, is K again.
    Call("keyboard_key_press", {Number('K' + 256)});
    IO_Update();
    EXPECT_EQ(Call("keyboard_check_pressed", {Number('K')}), 1) << "a key code is one byte";
    Call("keyboard_key_release", {Number('K')});
    IO_Update();
    EXPECT_EQ(Call("keyboard_check_released", {Number('K')}), 1);
    EXPECT_EQ(ScriptedWindow::keys[int{'K'}], 0) << "the physical keys are untouched";
}

// For the mouse, 0 asks for no button and -1 for some button, unlike the keyboard's 0 and 1. Both
// are asked before and after the press, so each is seen giving both answers.
TEST_F(InteractionBuiltins, MouseButtonRuleAndDevices) {
    EXPECT_EQ(Call("mouse_check_button", {Number(0)}), 1);
    EXPECT_EQ(Call("mouse_check_button", {Number(-1)}), 0);
    IO_OnMouseDown(3, 0, 0);
    IO_OnWheelDown();
    IO_Update();
    EXPECT_EQ(Call("mouse_check_button", {Number(0)}), 0);
    EXPECT_EQ(Call("mouse_check_button", {Number(-1)}), 1);
    EXPECT_EQ(Call("mouse_check_button", {Number(3)}), 1);
    EXPECT_EQ(Call("mouse_check_button_pressed", {Number(3)}), 1);
    EXPECT_EQ(Call("mouse_check_button", {Number(6)}), 0);
    EXPECT_EQ(Call("mouse_wheel_down"), 1);
    EXPECT_EQ(Call("mouse_wheel_up"), 0);
    EXPECT_EQ(Call("device_mouse_check_button", {Number(0), Number(3)}), 1);
    EXPECT_EQ(Call("device_mouse_check_button", {Number(10), Number(0)}), 0) << "no such device";
    // Clearing with -1 covers the held buttons and works on the current frame: button 3 reads as
    // up with no update in between.
    Call("mouse_clear", {Number(-1)});
    EXPECT_EQ(Call("mouse_check_button", {Number(3)}), 0);
}

// The test sets no view and no GUI scale, so the raw, room and GUI positions are the same 12. For
// a device that does not exist the answers differ in kind: the raw position is the number 0, the
// GUI position is undefined.
TEST_F(InteractionBuiltins, DevicePositionsAndGuiSpace) {
    IO_OnMouseMove(12, 34);
    IO_Update();
    EXPECT_EQ(Call("device_mouse_raw_x", {Number(0)}), 12);
    EXPECT_EQ(Call("device_mouse_raw_x", {Number(10)}), 0);
    EXPECT_EQ(Call("device_mouse_x", {Number(0)}), 12);
    EXPECT_EQ(Call("device_mouse_x_to_gui", {Number(0)}), 12);
    EXPECT_TRUE(Undefined("device_mouse_x_to_gui", {Number(11)}));
    EXPECT_TRUE(Undefined("device_mouse_dbclick_enable", {})) << "a call without its argument is accepted";
}

// The clearing built-ins pump the waiting messages first: input that arrived since the frame's
// update goes as well.
TEST_F(InteractionBuiltins, ClearsPumpWaitingMessagesFirst) {
    SavedFloorHooks saved;
    // The pump stands in for a queue holding one waiting key press. Were the state cleared before
    // the pump ran, P would arrive afterwards and be held after the next update. Q covers the
    // other case, a key that is already in the frame.
    ScriptHooks_SetMessagePump([] { IO_OnKeyDown('P', false); });
    IO_OnKeyDown('Q', false);
    IO_Update();
    Call("io_clear");
    IO_Update();
    EXPECT_EQ(Call("keyboard_check", {Number('P')}), 0);
    EXPECT_EQ(Call("keyboard_check", {Number('Q')}), 0);
    // The same order is checked for the built-in that clears a single key.
    ScriptHooks_SetMessagePump([] { IO_OnKeyDown('R', false); });
    Call("keyboard_clear", {Number('R')});
    IO_Update();
    EXPECT_EQ(Call("keyboard_check", {Number('R')}), 0);
}

// The first key added gets handle 1, so 0 lies just below the table, and 129 lies beyond its end.
TEST_F(InteractionBuiltins, VirtualKeyHandlesOutsideTheTableAreErrors) {
    double handle = Call("virtual_key_add", {Number(0), Number(0), Number(10), Number(10), Number('V')});
    EXPECT_EQ(handle, 1);
    Call("virtual_key_delete", {Number(handle)});
    Call("virtual_key_delete", {Number(handle)}); // a deleted handle in range is accepted
    for (double bad : {0.0, 129.0}) {
        // The text starts empty for each handle. If the call raises nothing it stays empty, the
        // search finds nothing and the expectation fails, so a missing error is caught as well as
        // a wrong one.
        std::string error;
        try {
            Call("virtual_key_show", {Number(bad)});
        } catch (const CVVTLException& e) {
            error = e.Message();
        }
        EXPECT_NE(error.find("Illegal virtual key handle"), std::string::npos) << bad;
    }
}

TEST_F(InteractionBuiltins, InertNamesAndShowInfo) {
    EXPECT_EQ(Call("load_info", {Number(0)}), 0);
    EXPECT_NE(m_consoles.Output().find("load_info(str) not supported\n"), std::string::npos);
    // A is held first, so that the clearing done by show_info has something to remove.
    IO_OnKeyDown('A', false);
    IO_Update();
    EXPECT_TRUE(Undefined("show_info", {}));
    EXPECT_NE(m_consoles.Output().find("show_info(str) not supported\n"), std::string::npos);
    EXPECT_EQ(Call("keyboard_check", {Number('A')}), 0) << "show_info clears the input";
    EXPECT_TRUE(Undefined("keyboard_virtual_status", {}));
}

// Each setter stores its setting (times in whole microseconds) and its getter reads it back.
TEST_F(InteractionBuiltins, GestureSettersAndGettersShareTheSettings) {
    // The settings outlive the test, so the defaults are put back on leaving, whatever the cases
    // stored.
    AtScopeEnd defaults([] { Gesture_Reset(); });
    struct Case {
        const char* setter;
        const char* getter;
        double value;
        double readBack;
    };
    // Two rows show that times are cut to whole microseconds, not rounded: 1e-7 s is 0.1
    // microseconds and becomes 0, and 2.0000015 s is 2000001.5 and becomes 2000001, read back as
    // 2.000001.
    const Case cases[] = {
        {"gesture_drag_time", "gesture_get_drag_time", 0.5, 0.5},
        {"gesture_drag_distance", "gesture_get_drag_distance", 0.25, 0.25},
        {"gesture_flick_speed", "gesture_get_flick_speed", 3.5, 3.5},
        {"gesture_double_tap_time", "gesture_get_double_tap_time", 0.25, 0.25},
        {"gesture_double_tap_time", "gesture_get_double_tap_time", 1e-7, 0.0},
        {"gesture_double_tap_time", "gesture_get_double_tap_time", 2.0000015, 2.000001},
        {"gesture_double_tap_distance", "gesture_get_double_tap_distance", 0.5, 0.5},
        {"gesture_pinch_distance", "gesture_get_pinch_distance", 0.75, 0.75},
        {"gesture_pinch_angle_towards", "gesture_get_pinch_angle_towards", 30, 30},
        {"gesture_pinch_angle_away", "gesture_get_pinch_angle_away", 60, 60},
        {"gesture_rotate_time", "gesture_get_rotate_time", 1.5, 1.5},
        {"gesture_rotate_angle", "gesture_get_rotate_angle", -10, -10},
        {"gesture_tap_count", "gesture_get_tap_count", 0, 0},
        {"gesture_tap_count", "gesture_get_tap_count", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setter) + " " + std::to_string(c.value));
        CallBuiltin(c.setter, {Number(c.value)});
        EXPECT_DOUBLE_EQ(Call(c.getter), c.readBack);
    }
    // The stored fields hold what the last row for each setting left: 0.5 s as 500000 and
    // 2.0000015 s as 2000001. Looking at them directly shows that the cut happens on storing, not
    // in the getter.
    EXPECT_EQ(Gestures().settings.dragTime, 500000);
    EXPECT_EQ(Gestures().settings.doubleTapTime, 2000001);
    CallBuiltin("gesture_double_tap_time", {Number(1e-7)});
    EXPECT_EQ(Gestures().settings.doubleTapTime, 0);
    EXPECT_FLOAT_EQ(Gestures().settings.pinchOppositeAngle, 45.0f) << "no built-in changes it";
    Gesture_Reset();
    EXPECT_EQ(Call("gesture_get_drag_time"), 0.16);
    EXPECT_EQ(Call("gesture_get_tap_count"), 1);
}

// The caption is the game's before any window exists.
TEST(InteractionRegistrar, CopiesTheCaptionFirst) {
    AtScopeEnd restore([] {
        g_GameHeader.displayName = "Made with Vantaro";
        Window_SetCaption(nullptr);
        Function_FreeTable();
    });
    // The name is set before the registrar runs, because that is when the caption is taken from
    // the header.
    g_GameHeader.displayName = "Caption Game";
    RegisterInteractionFunctions();
    EXPECT_EQ(std::string(Window_GetCaption()), "Caption Game");
}

} // namespace
