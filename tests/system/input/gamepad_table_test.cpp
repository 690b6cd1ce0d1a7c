/*
 * Feeds raw button, axis and hat values to the pads of the gamepad table and checks what the
 * reading functions make of them. Each pad.Update is one poll: it brings new values, and the
 * pressed and released answers come from comparing them with the poll before. The readers take an
 * index or an index with flag bits, and the script-constant mappers produce such words for a given
 * slot. Later tests cover the notices posted as pads come and go, and a pad's description,
 * vibration and mapping. The fixture rebuilds the table around each test, so slots can be resized
 * freely.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/async_events.h"
#include "system/input/gamepad_table.h"

namespace {

// The table made for each test and ended after it.
class GamepadTable : public ::testing::Test {
protected:
    // The mappings are cleared before the table is made and again after it is ended, so no test
    // meets a mapping left by another.
    void SetUp() override {
        GamepadMappings_Reset();
        GamePad_Init();
    }
    void TearDown() override {
        GamePad_Shutdown();
        GamepadMappings_Reset();
    }
};

TEST_F(GamepadTable, TheTableHasControllerAndJoystickSlots) {
    ASSERT_EQ(GamePad_Count(), kGamepadSlots);
    for (int32_t slot = 0; slot < GamePad_Count(); ++slot) {
        const CGamepad* pad = GamePad_Get(slot);
        ASSERT_NE(pad, nullptr);
        EXPECT_FALSE(pad->connected);
        EXPECT_EQ(GamePad_SlotOf(pad), slot);
        EXPECT_EQ(pad->buttonThreshold, 0.5f);
        EXPECT_EQ(pad->axisDeadzone, 0.0f);
        // Controller slots have a fixed layout of 16 buttons and 4 axes, while the slots behind
        // them start with room for 128 and 40. The other tests place the border between slots 3
        // and 4.
        EXPECT_EQ(pad->ButtonCount(), slot < kGamepadControllerSlots ? 16 : 128);
        EXPECT_EQ(pad->AxisCount(), slot < kGamepadControllerSlots ? 4 : 40);
    }
    EXPECT_EQ(GamePad_Get(-1), nullptr);
    EXPECT_EQ(GamePad_Get(kGamepadSlots), nullptr);
}

// What lies beyond the dead zone is stretched back over the full range: with 0.2, a raw 0.6 reads
// (0.6 - 0.2) / (1 - 0.2) = 0.5, and the sign is kept. A raw value equal to the dead zone reads 0.
// A dead zone of 1 would make that divisor zero, yet a full push must still read 1.
TEST_F(GamepadTable, AxesReadThroughTheDeadZone) {
    struct Case {
        float deadzone;
        float raw;
        float read;
    } cases[] = {
        {0.2f, 0.1f, 0.0f}, {0.2f, 0.6f, 0.5f},  {0.2f, -1.0f, -1.0f}, {0.2f, -0.6f, -0.5f}, {0.2f, 0.2f, 0.0f},
        {1.0f, 1.0f, 1.0f}, {1.0f, 0.99f, 0.0f}, {1.0f, -1.0f, -1.0f}, {0.0f, -0.3f, -0.3f}, {0.0f, 0.0f, 0.0f},
    };
    CGamepad& pad = *GamePad_Get(4);
    // The arguments are the counts of buttons, axes and hats, in that order.
    pad.Resize(2, 2, 0);
    for (const Case& c : cases) {
        pad.axisDeadzone = c.deadzone;
        const float axes[2] = {c.raw, 0};
        pad.Update(nullptr, axes);
        EXPECT_FLOAT_EQ(GamePad_AxisValue(pad, 0), c.read) << c.deadzone << " " << c.raw;
        // Where the expected reading is 0 this compares with -0.0, which counts as equal.
        EXPECT_FLOAT_EQ(GamePad_AxisValue(pad, kGamepadAxisInverted | 0), -c.read) << "the inverted word";
    }
    EXPECT_EQ(GamePad_AxisValue(pad, 2), 0.0f) << "an axis the pad has not";
    EXPECT_EQ(GamePad_AxisValue(pad, -1), 0.0f);
    const float buttons[2] = {0.25f, 1.0f};
    pad.Update(buttons, nullptr);
    // The last case left the dead zone at 0, so 0.25 comes through unchanged here.
    EXPECT_EQ(GamePad_AxisValue(pad, kGamepadAxisAsButton | 0), 0.25f) << "a button read as an axis";
    EXPECT_EQ(GamePad_AxisValue(pad, kGamepadAxisAsButton | 2), 0.0f);
}

// A button pressed for two polls and let go; its value exactly at the threshold counts as held.
TEST_F(GamepadTable, PressedHeldAndReleasedFollowThePolls) {
    CGamepad& pad = *GamePad_Get(0);
    struct Poll {
        float value;
        bool down, pressed, released;
    } polls[] = {{0.0f, false, false, false}, {0.5f, true, true, false}, {1.0f, true, false, false},
                 {0.49f, false, false, true}, {0.0f, false, false, false}};
    // Update is given no length, so the array has to cover the pad's whole button count.
    std::vector<float> buttons(static_cast<size_t>(pad.ButtonCount()), 0.0f);
    for (const Poll& poll : polls) {
        buttons[3] = poll.value;
        // Down is value >= 0.5, the default threshold. Going from 0 to 0.5 is a press, staying
        // down at 1.0 is neither a press nor a release, and falling to 0.49 is a release for that
        // one poll.
        pad.Update(buttons.data(), nullptr);
        SCOPED_TRACE(poll.value);
        EXPECT_EQ(GamePad_ButtonDown(pad, 3), poll.down);
        EXPECT_EQ(GamePad_ButtonPressed(pad, 3), poll.pressed);
        EXPECT_EQ(GamePad_ButtonReleased(pad, 3), poll.released);
        EXPECT_EQ(GamePad_ButtonValue(pad, 3), poll.value);
    }
    // 16 is the first index past the controller's buttons. -1 has all its bits set, the flag bits
    // among them, and must still read as no button.
    for (int32_t outside : {-1, 16, 200}) {
        EXPECT_FALSE(GamePad_ButtonDown(pad, outside));
        EXPECT_FALSE(GamePad_ButtonPressed(pad, outside));
        EXPECT_EQ(GamePad_ButtonValue(pad, outside), 0.0f);
    }
}

TEST_F(GamepadTable, AxesReadAsButtonsByTheirHalves) {
    CGamepad& pad = *GamePad_Get(5);
    pad.Resize(4, 4, 0);
    struct Case {
        float axis;
        int32_t word;
        bool down;
        float value;
    } cases[] = {
        {0.7f, 0x1000 + 2, true, 0.7f},   {-0.7f, 0x3000 + 2, true, 0.7f},  {0.7f, 0x3000 + 2, false, 0.0f},
        {-0.7f, 0x1000 + 2, false, 0.0f}, {0.7f, 0x5000 + 2, true, 0.7f},   {0.4f, 0x1000 + 2, false, 0.4f},
        {0.7f, 0x1000 + 9, false, 0.0f},
    };
    for (const Case& c : cases) {
        const float axes[4] = {0, 0, c.axis, 0};
        pad.Update(nullptr, axes);
        EXPECT_EQ(GamePad_ButtonDown(pad, c.word), c.down) << std::hex << c.word << " " << c.axis;
        EXPECT_FLOAT_EQ(GamePad_ButtonValue(pad, c.word), c.value) << std::hex << c.word << " " << c.axis;
    }
    // Pressed and released compare the half in two polls.
    const float rest[4] = {0, 0, 0, 0}, pushed[4] = {0, 0, -0.9f, 0};
    // This poll gives the next one a resting axis to be compared with, whatever the last case
    // left.
    pad.Update(nullptr, rest);
    pad.Update(nullptr, pushed);
    EXPECT_TRUE(GamePad_ButtonPressed(pad, 0x3002));
    pad.Update(nullptr, rest);
    EXPECT_TRUE(GamePad_ButtonReleased(pad, 0x3002));
    EXPECT_FALSE(GamePad_ButtonPressed(pad, 0x3002));
}

// On a joystick slot the index is the constant's offset, 0x8004 - 0x8001 = 3 for a button and
// 0x8014 - 0x8011 = 3 for an axis. A controller slot has an order of its own, so 0x8001 becomes
// 12. Constants just outside the range become 0 on a controller and pass unchanged on a joystick;
// plain indexes and flagged words pass unchanged on both.
TEST_F(GamepadTable, ScriptConstantsBecomeEachSlotsIndexes) {
    struct Case {
        int32_t value;
        int32_t controllerButton, joystickButton;
    } buttons[] = {{0x8001, 12, 0}, {0x8004, 15, 3},  {0x8005, 8, 4},   {0x8008, 11, 7},  {0x8009, 5, 8},
                   {0x800A, 4, 9},  {0x800D, 0, 12},  {0x8010, 3, 15},  {0x8011, 0, 0x8011}, {0x8000, 0, 0x8000},
                   {7, 7, 7},       {0x1002, 0x1002, 0x1002}};
    for (const Case& c : buttons) {
        EXPECT_EQ(GamePad_MapButtonConstant(0, c.value), c.controllerButton) << std::hex << c.value;
        EXPECT_EQ(GamePad_MapButtonConstant(3, c.value), c.controllerButton) << std::hex << c.value;
        EXPECT_EQ(GamePad_MapButtonConstant(4, c.value), c.joystickButton) << std::hex << c.value;
    }
    // The same struct serves for axes, its two result fields now holding axis words. 0x8001 and
    // 0x8003 are axes 1 and 3 with the inverting flag.
    Case axes[] = {{0x8011, 0, 0}, {0x8012, 0x8001, 1}, {0x8013, 2, 2}, {0x8014, 0x8003, 3}, {0x8015, 0, 0x8015},
                   {1, 1, 1}};
    for (const Case& c : axes) {
        EXPECT_EQ(GamePad_MapAxisConstant(1, c.value), c.controllerButton) << std::hex << c.value;
        EXPECT_EQ(GamePad_MapAxisConstant(11, c.value), c.joystickButton) << std::hex << c.value;
    }
    // A controller's stick pushed up reads negative through the vertical constant.
    CGamepad& pad = *GamePad_Get(0);
    const float up[4] = {0, 32767.0f / 32768.0f, 0, -1.0f};
    pad.Update(nullptr, up);
    EXPECT_FLOAT_EQ(GamePad_AxisValue(pad, GamePad_MapAxisConstant(0, 0x8012)), -32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(GamePad_AxisValue(pad, GamePad_MapAxisConstant(0, 0x8014)), 1.0f);
}

std::vector<std::string> TakeNotices() { return TakeAsyncEvents({"event_type", "pad_index"}); }

TEST_F(GamepadTable, ConnectionsPostTheirNoticesAndALostPadReadsZero) {
    CGamepad& pad = *GamePad_Get(6);
    pad.Resize(2, 1, 1);
    pad.SetConnected(true);
    // Connecting a connected pad posts nothing: the list below has a single discovery for pad 6.
    pad.SetConnected(true);
    const float buttons[2] = {1, 1}, axes[1] = {0.8f};
    const int32_t hats[1] = {4};
    pad.Update(buttons, axes, hats);
    EXPECT_EQ(GamePad_HatValue(pad, 0), 4);
    EXPECT_EQ(GamePad_HatValue(pad, 1), 0);
    pad.SetConnected(false);
    EXPECT_EQ(pad.ButtonCount(), 2) << "counts stay";
    EXPECT_EQ(GamePad_ButtonValue(pad, 0), 0.0f);
    EXPECT_EQ(GamePad_AxisValue(pad, 0), 0.0f);
    EXPECT_EQ(GamePad_HatValue(pad, 0), 0);
    EXPECT_FALSE(GamePad_ButtonReleased(pad, 0)) << "the previous values are zero too";
    GamePad_Get(2)->SetConnected(true);
    GamePad_Get(9)->SetConnected(true);
    // Discovery announces the connected pads again in slot order, 2 then 9. Pad 6 is already lost
    // and is left out both here and by the disconnection that follows.
    GamePad_Discover();
    GamePad_DisconnectAll();
    // The notices have gathered since the start of the test, so this one comparison checks their
    // number and order too.
    EXPECT_EQ(TakeNotices(), (std::vector<std::string>{
                                 "75 string gamepad discovered number 6", "75 string gamepad lost number 6",
                                 "75 string gamepad discovered number 2", "75 string gamepad discovered number 9",
                                 "75 string gamepad discovered number 2", "75 string gamepad discovered number 9",
                                 "75 string gamepad lost number 2", "75 string gamepad lost number 9"}));
}

TEST_F(GamepadTable, DescriptionVibrationAndMappings) {
    CGamepad& pad = *GamePad_Get(4);
    // The text is cut to 511 characters, and a null description leaves the old one in place.
    pad.SetDescription(std::string(600, 'd').c_str());
    EXPECT_EQ(pad.description.size(), 511u);
    pad.SetDescription(nullptr);
    EXPECT_EQ(pad.description.size(), 511u);
    // Each motor's strength is clamped to the range 0 to 1.
    pad.SetVibration(-0.5f, 1.5f);
    EXPECT_EQ(pad.vibrationLeft, 0.0f);
    EXPECT_EQ(pad.vibrationRight, 1.0f);
    pad.SetMappingFromString("g,Own,a:b3,");
    ASSERT_NE(pad.mapping, nullptr);
    EXPECT_FALSE(pad.mapping->inDatabase);
    // A string that cannot be read as a mapping takes away the one the pad had instead of keeping
    // it.
    pad.SetMappingFromString("no commas");
    EXPECT_EQ(pad.mapping, nullptr);
    pad.SetMappingFromString("g,Own,a:b3,");
    pad.RemoveMapping();
    EXPECT_EQ(pad.mapping, nullptr);
    pad.SetGUID("0300aa");
    EXPECT_EQ(pad.guidText, "0300aa");
    EXPECT_EQ(pad.mapping, nullptr);
}

} // namespace
