/*
 * Drives the input module one frame at a time and checks the keyboard, mouse, touch and text state
 * it publishes. Messages gather in a pending half, and IO_Update turns them into the published
 * half that the getters read, so a check of a key message follows the order message, update, read.
 * Setters and clears show their effect at once, and a later update must not bring the cleared
 * value back. The fixture's window supplies the physical keys and the cursor position.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/scripted_window.h"
#include "system/input/input_state.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"

// Input arrives as window messages (the entry points the window procedure calls) and is read as
// the frame's snapshot after each update.

namespace {

constexpr int32_t A = 'A';
constexpr int32_t B = 'B';

// Down is a level that lasts while the key is held; pressed and released are edges that last one
// update. A tap within one frame reads {false, true, true}.
struct KeyFlags {
    bool down, pressed, released;
    bool operator==(const KeyFlags&) const = default;
};

KeyFlags Key(int32_t key) { return {IO_KeyDown(key), IO_KeyPressed(key), IO_KeyReleased(key)}; }
KeyFlags Button(int32_t button) { return {IO_ButtonDown(button, 0), IO_ButtonPressed(button, 0), IO_ButtonReleased(button, 0)}; }

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KeyFlags; without it a failed comparison prints raw bytes.
std::ostream& operator<<(std::ostream& out, const KeyFlags& f) {
    return out << "{down " << f.down << ", pressed " << f.pressed << ", released " << f.released << "}";
}

// Every test starts after the first frame, whose poll seeds the pending half.
class KeyStateTest : public ::testing::Test {
protected:
    void SetUp() override { IO_Update(); }
    ScriptedWindow m_window;
};

// Held over four frames with auto-repeat between them: pressed in the first frame only, down until
// the release, released for exactly one frame; the repeats keep the last key.
TEST_F(KeyStateTest, HoldingAKeyPressesOnceAndReleasesOnce) {
    IO_OnKeyDown(A, false);
    IO_Update();
    EXPECT_EQ(Key(A), (KeyFlags{true, true, false}));
    for (int frame = 0; frame < 2; ++frame) {
        // The repeat is a key-down message too, yet it must not raise the pressed edge again.
        IO_OnKeyDown(A, true);
        IO_Update();
        EXPECT_EQ(Key(A), (KeyFlags{true, false, false})) << "frame " << frame;
        EXPECT_EQ(IO_GetLastKey(), A);
    }
    IO_OnKeyUp(A);
    IO_Update();
    EXPECT_EQ(Key(A), (KeyFlags{false, false, true}));
    IO_Update();
    EXPECT_EQ(Key(A), (KeyFlags{false, false, false}));
}

// A key tap, a click of each button and a touch tap between two frames are each both pressed and
// released in the next, and neither in the one after.
TEST_F(KeyStateTest, ATapOrAClickBetweenFramesIsPressedAndReleased) {
    IO_OnKeyDown(A, false);
    IO_OnKeyUp(A);
    for (int32_t button = 1; button <= kMouseButtons; ++button) {
        IO_OnMouseDown(button, 5, 6);
        IO_OnMouseUp(button, 5, 6);
    }
    IO_OnTouchDown(2, 7, 8);
    IO_OnTouchUp(2, 7, 8);
    IO_Update();
    EXPECT_EQ(Key(A), (KeyFlags{false, true, true}));
    for (int32_t button = 1; button <= kMouseButtons; ++button)
        EXPECT_EQ(Button(button), (KeyFlags{false, true, true})) << "button " << button;
    EXPECT_EQ((KeyFlags{IO_ButtonDown(1, 2), IO_ButtonPressed(1, 2), IO_ButtonReleased(1, 2)}),
              (KeyFlags{false, true, true}))
        << "touch";
    EXPECT_EQ(IO_GetLastButton(0), kMouseButtons);
    EXPECT_EQ(IO_GetCurrentButton(0), 0);
    IO_Update();
    EXPECT_EQ(Button(1), (KeyFlags{false, false, false}));
}

// The messages are sent in order within a single frame; an expected key of 0 means none is held.
struct CurrentKeyCase {
    const char* name;
    std::vector<std::pair<bool, int32_t>> messages; // (down, key)
    int32_t expected;
};

TEST_F(KeyStateTest, CurrentKeyFallsBackToTheKeyStillHeld) {
    const CurrentKeyCase cases[] = {
        {"A, B, release B", {{true, A}, {true, B}, {false, B}}, A},
        {"A, B, release A", {{true, A}, {true, B}, {false, A}}, B},
        {"A, B, release A, release B", {{true, A}, {true, B}, {false, A}, {false, B}}, 0},
    };
    for (const CurrentKeyCase& c : cases) {
        // The first case ends with A still held, so each case starts from a clear and an update
        // that leave no key or edge behind.
        IO_Clear();
        IO_Update();
        for (auto [down, key] : c.messages) down ? IO_OnKeyDown(key, false) : IO_OnKeyUp(key);
        IO_Update();
        EXPECT_EQ(IO_GetCurrentKey(), c.expected) << c.name;
    }
}

// Left and right Shift come from the window layer's physical state, on top of the Shift message.
TEST_F(KeyStateTest, ShiftSidesFollowThePhysicalKeys) {
    // 0x80 is the high bit with which Windows marks a key as held. Only the left side is set, so
    // the right one must stay up.
    ScriptedWindow::keys[VK_LSHIFT] = 0x80;
    IO_OnKeyDown(VK_SHIFT, false);
    IO_Update();
    EXPECT_EQ(Key(VK_SHIFT), (KeyFlags{true, true, false}));
    EXPECT_EQ(Key(VK_LSHIFT), (KeyFlags{true, true, false}));
    EXPECT_EQ(Key(VK_RSHIFT), (KeyFlags{false, false, false}));
    IO_Update();
    EXPECT_EQ(Key(VK_LSHIFT), (KeyFlags{true, false, false}));
    ScriptedWindow::keys[VK_LSHIFT] = 0;
    IO_OnKeyUp(VK_SHIFT);
    IO_Update();
    EXPECT_EQ(Key(VK_LSHIFT), (KeyFlags{false, false, true}));
    EXPECT_EQ(Key(VK_SHIFT), (KeyFlags{false, false, true}));
}

TEST_F(KeyStateTest, TheKeyMapTranslatesAndDropsKeysAbove255) {
    IO_SetKeyMap(A, B);
    // The target 300 lies outside the 256 key codes, so a press of 0x43 is dropped instead of
    // being stored. A code outside the map, such as 400 below, maps to itself.
    IO_SetKeyMap(0x43, 300);
    EXPECT_EQ(IO_GetKeyMap(A), B);
    EXPECT_EQ(IO_GetKeyMap(400), 400);
    IO_OnKeyDown(A, false);
    IO_OnKeyDown(0x43, false);
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(B));
    EXPECT_FALSE(IO_KeyDown(A));
    EXPECT_EQ(IO_GetLastKey(), B) << "the key mapped above 255 left no trace";
    for (int32_t k = 0; k < kKeyCount; ++k)
        if (k != B) {
            EXPECT_FALSE(IO_KeyDown(k)) << k;
        }
    IO_ResetKeyMap();
    EXPECT_EQ(IO_GetKeyMap(A), A);
}

TEST_F(KeyStateTest, KeyboardStringTakesTypingBackspaceAndItsLimits) {
    IO_OnChar(VK_BACK);
    // The text reads back as UTF-8: 0xE9 becomes the two bytes C3 A9 and 0x4E2D the three bytes E4
    // B8 AD. The later backspace removes all three bytes, a whole character.
    for (uint32_t unit : {0x68u, 0x69u, 0x0Du, 0x09u, 0xE9u, 0x4E2Du}) IO_OnChar(unit);
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "hi\xC3\xA9\xE4\xB8\xAD") << "Enter and Tab are not stored";
    EXPECT_EQ(IO_GetLastChar(), 0x4E2D);
    IO_OnChar(VK_BACK);
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "hi\xC3\xA9");

    IO_SetKeyboardString(std::string(2000, 'x').c_str());
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'x')) << "the first 1024 kept";
    IO_OnChar('y');
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1023, 'x') + "y") << "a full text keeps the newest";
    // The set text must reach the pending half too; otherwise the next update would publish the
    // older text with c added.
    IO_SetKeyboardString("ab");
    IO_OnChar('c');
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "abc") << "typing goes on after a set text";
    IO_SetKeyboardString(nullptr);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
}

TEST_F(KeyStateTest, VariablesKeepValuesOutsideTheirRanges) {
    IO_OnKeyDown(A, false);
    IO_Update();
    IO_SetCurrentKey(300);
    EXPECT_EQ(IO_GetCurrentKey(), A);
    IO_SetCurrentKey(B);
    EXPECT_EQ(IO_GetCurrentKey(), B);
    // Only the low byte is kept: 0x1FF becomes 0xFF, which as a signed byte is -1.
    IO_SetLastChar(0x1FF);
    EXPECT_EQ(IO_GetLastChar(), -1) << "a signed byte";
    IO_SetCurrentButton(0, 0);
    // Devices run from 0 to 9, so 10 is ignored on write and reads as 0, while 9 below is the last
    // valid one.
    IO_SetCurrentButton(2, 10);
    EXPECT_EQ(IO_GetCurrentButton(0), 0);
    EXPECT_EQ(IO_GetCurrentButton(10), 0);
    IO_SetLastButton(3, 9);
    EXPECT_EQ(IO_GetLastButton(9), 3);
    EXPECT_FALSE(IO_ButtonDown(0, 0));
    EXPECT_FALSE(IO_ButtonDown(1, 10));
    EXPECT_FALSE(IO_KeyDown(-1));
    EXPECT_FALSE(IO_KeyDown(256));
    EXPECT_FALSE(IO_WheelUp(10));
}

TEST_F(KeyStateTest, MouseMovesWheelAndCursorArePublished) {
    // The cursor position comes from the window in screen coordinates, apart from the position
    // that messages carry, so the two can differ.
    ScriptedWindow::cursorX = 700;
    ScriptedWindow::cursorY = 800;
    IO_OnMouseMove(-3, 40);
    IO_OnWheelUp();
    IO_OnMouseDown(2, -3, 40);
    IO_Update();
    EXPECT_EQ(IO_GetDeviceRawX(0), -3);
    EXPECT_EQ(IO_GetDeviceRawY(0), 40);
    EXPECT_EQ(IO_GetMouseRoomX(0), -3);
    EXPECT_EQ(InputSnapshot_Get().keys.cursorScreen[0], 700);
    EXPECT_EQ(InputSnapshot_Get().keys.mouseY, 40);
    EXPECT_TRUE(IO_WheelUp(0));
    EXPECT_FALSE(IO_WheelDown(0));
    EXPECT_EQ(Button(2), (KeyFlags{true, true, false}));
    EXPECT_EQ(IO_GetCurrentButton(0), 2);
    IO_Update();
    EXPECT_FALSE(IO_WheelUp(0)) << "the wheel is an edge";
    EXPECT_EQ(IO_GetDeviceRawX(10), 0);
}

// Pointer record 0 follows the left button only.
TEST_F(KeyStateTest, TheLeftButtonWritesPointerZero) {
    // No update runs here: the message itself writes the pointer record. A release sets the state
    // to 0 but still stores its position, so y ends at 21.
    IO_OnMouseDown(2, 1, 2);
    EXPECT_EQ(CurrentPointers().records[0].state, 0);
    IO_OnMouseDown(1, 10, 20);
    EXPECT_EQ(CurrentPointers().records[0].state, POINTER_HELD);
    EXPECT_EQ(CurrentPointers().records[0].x, 10);
    IO_OnMouseUp(1, 11, 21);
    EXPECT_EQ(CurrentPointers().records[0].state, 0);
    EXPECT_EQ(CurrentPointers().records[0].y, 21);
}

TEST_F(KeyStateTest, ClearsTakeWhatTheyNameAndNoMore) {
    IO_OnKeyDown(A, false);
    IO_OnKeyDown(B, false);
    IO_OnChar('q');
    IO_OnMouseDown(1, 0, 0);
    IO_OnTouchDown(1, 0, 0);
    IO_Update();

    // No release was sent for A, so clearing just the published half would let the next update
    // show it down again.
    IO_ClearKey(A);
    EXPECT_EQ(Key(A), (KeyFlags{false, false, false}));
    EXPECT_TRUE(IO_KeyDown(B));
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(A)) << "the pending half was cleared too";

    IO_ClearKeyboard();
    EXPECT_FALSE(IO_KeyDown(B));
    EXPECT_EQ(IO_GetLastKey(), 0);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "q") << "the keyboard clear leaves the text";
    EXPECT_TRUE(IO_ButtonDown(1, 0));

    IO_Clear();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
    EXPECT_FALSE(IO_ButtonDown(1, 0));
    EXPECT_TRUE(IO_ButtonDown(1, 1)) << "devices 1-9 stay";
    IO_ClearMouseDevice(1);
    EXPECT_FALSE(IO_ButtonDown(1, 1));
    IO_Update();
    EXPECT_FALSE(IO_ButtonDown(1, 0)) << "the pending button was cleared too";
}

// The first poll seeds the pending half from the published one, so a state set before the first
// frame (a playback, a restored save) carries on.
TEST_F(KeyStateTest, TheFirstPollSeedsThePendingHalf) {
    // Undoes the fixture's first update, so the next one counts as the first poll again. A is
    // written straight into the published half, B arrives as a message to the pending half, and
    // the seed replaces the second with the first.
    Input_Reset();
    IO_OnKeyDown(B, false);
    InputSnapshot_Get().keys.keyDown[A] = 1;
    InputSnapshot_Get().keys.lastKey = A;
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(A));
    EXPECT_EQ(IO_GetLastKey(), A);
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(A)) << "seeded once, then kept by the pending half";
    EXPECT_FALSE(IO_KeyDown(B)) << "a message before the first frame gave way to the seed";
}

TEST_F(KeyStateTest, InitClearsAndShutdownLetsGo) {
    IO_OnKeyDown(A, false);
    IO_Update();
    // A nonzero state in the previous pointer block shows that IO_Init resets that block as well
    // as the keys, without an update.
    PreviousPointers().records[3].state = 7;
    IO_Init();
    EXPECT_FALSE(IO_KeyDown(A));
    EXPECT_EQ(PreviousPointers().records[3].state, 0);
    IO_Shutdown();
}

} // namespace
