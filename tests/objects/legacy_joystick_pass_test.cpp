/*
 * Drives the legacy joystick pass with a virtual SDL device and records which mouse-type events it
 * delivers. A test sets buttons and axes, calls `HandleJoystick` and compares the recorded
 * subtypes in order. The delivery table and the passes' state are global, so the test resets them
 * before and after.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "objects/events/input_event_passes.h"
#include "platform/window/legacy_joystick.h"

// The legacy joystick pass over an SDL virtual joystick standing in for joystick 1.

namespace {

std::vector<int32_t> g_joystickSubtypes;

// The last entry answers yes for subtype 23 alone; 16 and 19 are still expected below, though it
// answers no for them.
constexpr InputEventDelivery kJoystickRecording{
    [](int32_t type, int32_t subtype) {
        if (type == EVENT_MOUSE) g_joystickSubtypes.push_back(subtype);
    },
    [](int32_t, float, float) {},
    [](int32_t, int32_t) {},
    [](int32_t type, int32_t subtype) { return type == EVENT_MOUSE && subtype == 23; },
};

TEST(LegacyJoystickPass, AHeldThirdButtonRunsItsEventOnly) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) GTEST_SKIP() << "no joystick subsystem: " << SDL_GetError();
    int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    if (device != 0) GTEST_SKIP() << "another joystick is joystick 1 here";
    SDL_Joystick* joystick = SDL_JoystickOpen(device);
    ASSERT_NE(joystick, nullptr);
    InputPasses_Reset();
    InputEventDelivery_Install(&kJoystickRecording);
    g_joystickSubtypes.clear();

    // SDL counts buttons from 0, so index 2 is the third button.
    SDL_JoystickSetVirtualButton(joystick, 2, SDL_PRESSED);
    HandleJoystick();
    EXPECT_EQ(g_joystickSubtypes, (std::vector<int32_t>{23})) << "Joystick 1 Button 3, centred stick";

    g_joystickSubtypes.clear();
    SDL_JoystickSetVirtualButton(joystick, 2, SDL_RELEASED);
    // Both axes go to their extremes: negative on axis 0 gives 16, positive on axis 1 gives 19.
    SDL_JoystickSetVirtualAxis(joystick, 0, -32768);
    SDL_JoystickSetVirtualAxis(joystick, 1, 32767);
    HandleJoystick();
    EXPECT_EQ(g_joystickSubtypes, (std::vector<int32_t>{16, 19})) << "left and down";

    InputEventDelivery_Install(nullptr);
    InputPasses_Reset();
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// Without a joystick the pass runs nothing.
TEST(LegacyJoystickPass, NoJoystickAnswers) {
    InputPasses_Reset();
    LegacyJoystickPosition position{};
    EXPECT_FALSE(LegacyJoystick_Read(0, &position));
    EXPECT_FALSE(LegacyJoystick_CheckPresent(5));
}

} // namespace
