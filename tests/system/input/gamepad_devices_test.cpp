/*
 * Drives the gamepad back end with joysticks that SDL simulates, and checks what ends up in the
 * slot table. A test attaches devices, moves their controls through a handle of its own, calls
 * GamePad_Poll and then reads the slot, since changes on a device show there only after a poll.
 * Controllers fill the slots from 0 and plain joysticks those from 4. Plugging and unplugging also
 * queue async notices, which the tests take and compare as text. Table, mapping database and
 * window state are shared between tests, so the fixture sets them up and clears them around each
 * one.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <utility>
#include <vector>

#include "objects/events/async_requests.h"
#include "platform/window/window_layer.h"
#include "script/builtins/builtin_functions.h"
#include "script/script_fixture.h"
#include "support/async_events.h"
#include "support/call_builtin.h"
#include "support/file_area_tree.h"
#include "support/vm_fixture.h"
#include "system/input/gamepad_devices.h"
#include "system/input/gamepad_mapping.h"
#include "system/input/gamepad_table.h"
#include "system/system_registrars.h"
#include "system/window/main_window.h"

namespace {

// The back end over SDL's virtual joysticks: each test attaches the devices it needs and detaches
// them, over a table and database of its own.
class GamepadDevices : public ::testing::Test {
protected:
    void SetUp() override {
        WindowLayer_Install(nullptr);
        WindowState_Reset();
        GamepadMappings_Reset();
        GamePad_Init();
        GamePad_StartBackEnd();
        // A fatal failure here makes gtest skip the test body, so no test runs against a back end
        // that did not start. TearDown still runs.
        ASSERT_TRUE(GamePad_IsSupported()) << SDL_GetError();
    }
    void TearDown() override {
        // Handles are closed first, while their devices are still attached. The loop after it ends
        // because Detach removes the id from m_attached even when SDL no longer lists the device.
        for (SDL_Joystick* handle : m_handles) SDL_JoystickClose(handle);
        while (!m_attached.empty()) Detach(m_attached.front());
        GamePad_StopBackEnd();
        GamePad_Shutdown();
        GamepadMappings_Reset();
        AsyncRequests_Clear();
    }

    // A virtual device (a game controller, or a joystick SDL has no mapping for); its instance id.
    // Its motors' strengths go to `rumble` when one is given.
    SDL_JoystickID Attach(bool controller, const char* name, int buttons = 15, int axes = 6, int hats = 0,
                          std::vector<std::pair<int, int>>* rumble = nullptr) {
        SDL_VirtualJoystickDesc desc{};
        if (rumble != nullptr) {
            desc.userdata = rumble;
            // SDL wants a plain function pointer, so the lambda can capture nothing and the vector
            // travels through userdata. Each call appends one (low, high) pair.
            desc.Rumble = [](void* userdata, Uint16 low, Uint16 high) {
                static_cast<std::vector<std::pair<int, int>>*>(userdata)->emplace_back(low, high);
                return 0;
            };
        }
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.nhats = static_cast<Uint16>(hats);
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        // A device index shifts when other devices come or go, while the instance id stays, so
        // tests hold on to the id and look the index up each time.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        m_attached.push_back(id);
        return id;
    }
    void Detach(SDL_JoystickID id) {
        // The id is a copy, so a caller may pass m_attached.front() although that very element is
        // erased here.
        std::erase(m_attached, id);
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (SDL_JoystickGetDeviceInstanceID(index) == id) SDL_JoystickDetachVirtual(index);
    }
    // The test's own handle, to move the device's controls.
    SDL_Joystick* Handle(SDL_JoystickID id) {
        // Each call opens the device again and records the handle for TearDown to close. An id
        // that is no longer attached gives null.
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) != id) continue;
            SDL_Joystick* handle = SDL_JoystickOpen(index);
            m_handles.push_back(handle);
            return handle;
        }
        return nullptr;
    }
    static std::string GuidOf(SDL_JoystickID id) {
        // 32 hex digits and the terminator. The text stays empty when no attached device has the
        // id.
        char text[33] = {};
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (SDL_JoystickGetDeviceInstanceID(index) == id)
                SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), text, sizeof text);
        return text;
    }
    // Taking the events also empties the queue, so each call returns only what has come since the
    // one before.
    static std::vector<std::string> Notices() { return TakeAsyncEvents({"event_type", "pad_index"}); }

    std::vector<SDL_JoystickID> m_attached;
    std::vector<SDL_Joystick*> m_handles;
};

TEST_F(GamepadDevices, AControllerReadsInTheControllerLayout) {
    const SDL_JoystickID id = Attach(true, "Kestle virtual controller");
    GamePad_Poll();
    // The reference is read again after the next poll, so the test counts on a slot's object
    // staying in place between polls.
    CGamepad& pad = *GamePad_Get(0);
    ASSERT_TRUE(pad.connected);
    EXPECT_EQ(pad.description, "Kestle virtual controller");
    EXPECT_EQ(pad.guidText, "") << "controller slots have no GUID";
    EXPECT_EQ(Notices(), std::vector<std::string>{"75 string gamepad discovered number 0"});

    SDL_Joystick* handle = Handle(id);
    ASSERT_NE(handle, nullptr);
    // SDL's mapping of a virtual controller: buttons a, b, x, y first, axes leftx, lefty, rightx,
    // righty, then the triggers, whose whole raw range SDL reads as their travel.
    SDL_JoystickSetVirtualButton(handle, 0, 1);
    SDL_JoystickSetVirtualAxis(handle, 1, -32768);
    SDL_JoystickSetVirtualAxis(handle, 4, 32767);
    SDL_JoystickSetVirtualAxis(handle, 5, -32768);
    GamePad_Poll();
    EXPECT_TRUE(GamePad_ButtonDown(pad, GamePad_MapButtonConstant(0, 0x8001))) << "A";
    // Raw button 0 is A, which sits at index 12 of the controller layout. It was up at the first
    // poll and is down at this one.
    EXPECT_TRUE(GamePad_ButtonPressed(pad, 12));
    EXPECT_LT(GamePad_AxisValue(pad, GamePad_MapAxisConstant(0, 0x8012)), 0.0f) << "stick up reads negative";
    // The raw minimum -32768 arrives as -32767, which over 32768 gives about -0.99997, so the
    // value stops just short of -1.
    EXPECT_FLOAT_EQ(GamePad_AxisValue(pad, GamePad_MapAxisConstant(0, 0x8012)), -32767.0f / 32768.0f);
    // 0.99609375 is 255/256, so a trigger pulled all the way reads a little under 1. Raw axis 4
    // feeds button 10 and raw axis 5 feeds button 11, which rests at 0 for the raw minimum.
    EXPECT_EQ(GamePad_ButtonValue(pad, 10), 0.99609375f) << "a full trigger";
    EXPECT_TRUE(GamePad_ButtonDown(pad, GamePad_MapButtonConstant(0, 0x8007)));
    EXPECT_EQ(GamePad_ButtonValue(pad, 11), 0.0f);
}

// The pad's vibration reaches the device's motors at the poll.
TEST_F(GamepadDevices, VibrationReachesTheMotors) {
    std::vector<std::pair<int, int>> rumble;
    Attach(true, "Kestle rumbling controller", 15, 6, 0, &rumble);
    GamePad_Poll();
    // Anything the first poll sent to the motors is dropped, so the pair checked below can only
    // come from SetVibration.
    rumble.clear();
    GamePad_Get(0)->SetVibration(0.5f, 1.0f);
    GamePad_Poll();
    ASSERT_FALSE(rumble.empty());
    // The strengths scale to 65535 with the fraction cut off: 0.5 gives 32767.5 and so 32767, and
    // 1.0 gives 65535. The first argument arrives as the low-frequency motor.
    EXPECT_EQ(rumble.back(), std::make_pair(32767, 65535));
    GamePad_Get(0)->SetVibration(0.0f, 0.0f);
    GamePad_Poll();
    EXPECT_EQ(rumble.back(), std::make_pair(0, 0));
}

// Values stay as they were while the window is in the background.
TEST_F(GamepadDevices, AnInactiveWindowFreezesThePads) {
    const SDL_JoystickID id = Attach(true, "Kestle virtual controller");
    GamePad_Poll();
    SDL_Joystick* handle = Handle(id);
    Window_State().exists = true;
    Window_State().hasFocus = false;
    // The button goes down while the focus is away and is held. The poll without focus leaves the
    // pad as it was, and the first poll with focus reads the device as it stands then.
    SDL_JoystickSetVirtualButton(handle, 0, 1);
    GamePad_Poll();
    EXPECT_FALSE(GamePad_ButtonDown(*GamePad_Get(0), 12));
    Window_State().hasFocus = true;
    GamePad_Poll();
    EXPECT_TRUE(GamePad_ButtonDown(*GamePad_Get(0), 12));
    // TearDown does not reset the window state, so the flag is put back here.
    Window_State().exists = false;
}

TEST_F(GamepadDevices, AJoystickTakesAJoystickSlotRawOrMappedByAScriptsLine) {
    const SDL_JoystickID raw = Attach(false, "Kestle raw stick", 4, 2, 1);
    GamePad_Poll();
    CGamepad& first = *GamePad_Get(4);
    ASSERT_TRUE(first.connected);
    EXPECT_EQ(first.guidText, GuidOf(raw));
    EXPECT_EQ(first.mapping, nullptr);
    EXPECT_EQ(first.description, "Kestle raw stick");
    EXPECT_EQ(first.ButtonCount(), 4);
    EXPECT_EQ(first.AxisCount(), 2);
    EXPECT_EQ(first.HatCount(), 1);
    SDL_Joystick* rawHandle = Handle(raw);
    SDL_JoystickSetVirtualHat(rawHandle, 0, SDL_HAT_LEFTUP);
    SDL_JoystickSetVirtualButton(rawHandle, 3, 1);
    GamePad_Poll();
    // Hat directions are bits: up is 1 and left is 8, so up-left reads 9.
    EXPECT_EQ(GamePad_HatValue(first, 0), 9);
    EXPECT_TRUE(GamePad_ButtonDown(first, GamePad_MapButtonConstant(4, 0x8004))) << "raw button 3";

    // A second stick whose GUID a script mapped before it came.
    const SDL_JoystickID mapped = Attach(false, "Kestle mapped stick", 4, 2, 1);
    // The line needs the GUID of the attached stick, so it is added after Attach but before the
    // poll that gives the stick its slot and looks for a mapping.
    GamepadMapping_AddToDatabase(GamepadMapping_Parse((GuidOf(mapped) + ",Mapped stick,a:b2,dpup:h0.1,leftx:a1,").c_str()), true);
    GamePad_Poll();
    CGamepad& second = *GamePad_Get(5);
    ASSERT_TRUE(second.connected);
    ASSERT_NE(second.mapping, nullptr);
    EXPECT_EQ(second.description, "Mapped stick");
    SDL_Joystick* handle = Handle(mapped);
    SDL_JoystickSetVirtualButton(handle, 2, 1);
    SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_UP);
    SDL_JoystickSetVirtualAxis(handle, 1, 16384);
    SDL_JoystickSetVirtualButton(handle, 0, 1);
    GamePad_Poll();
    // 17 buttons and 4 axes, then the raw buttons and axes no control uses.
    EXPECT_EQ(second.ButtonCount(), 17 + 3);
    EXPECT_EQ(second.AxisCount(), 4 + 1);
    EXPECT_TRUE(GamePad_ButtonDown(second, GamePad_MapButtonConstant(5, 0x8001))) << "a from raw button 2";
    EXPECT_TRUE(GamePad_ButtonDown(second, GamePad_MapButtonConstant(5, 0x800D))) << "dpup from the hat";
    // 16384 / 32768 is 0.5.
    EXPECT_FLOAT_EQ(GamePad_AxisValue(second, GamePad_MapAxisConstant(5, 0x8011)), 0.5f) << "leftx from raw axis 1";
    EXPECT_EQ(GamePad_ButtonValue(second, 17), 1.0f) << "raw button 0, unused, is the first extra";
}

TEST_F(GamepadDevices, UnpluggedPadsLeaveTheirSlotAndTheLastFreedIsTakenFirst) {
    const SDL_JoystickID first = Attach(true, "Kestle controller one");
    const SDL_JoystickID second = Attach(true, "Kestle controller two");
    GamePad_Poll();
    ASSERT_TRUE(GamePad_Get(0)->connected && GamePad_Get(1)->connected);
    SDL_JoystickSetVirtualButton(Handle(first), 0, 1);
    GamePad_Poll();
    ASSERT_TRUE(GamePad_ButtonDown(*GamePad_Get(0), 12));
    for (SDL_Joystick* handle : m_handles) SDL_JoystickClose(handle);
    // The handles are closed already, and TearDown would close them a second time if they stayed
    // in the list.
    m_handles.clear();
    Notices();

    Detach(first);
    Detach(second);
    GamePad_Poll();
    // Both losses are found by one poll and reported in slot order, so slot 1 is the last one
    // freed and the next controller gets it although slot 0 is free too.
    EXPECT_EQ(Notices(), (std::vector<std::string>{"75 string gamepad lost number 0", "75 string gamepad lost number 1"}));
    // A was held when the device went, so the slot has to clear its button state along with the
    // description.
    EXPECT_FALSE(GamePad_ButtonDown(*GamePad_Get(0), 12));
    EXPECT_EQ(GamePad_ButtonValue(*GamePad_Get(0), 12), 0.0f);
    EXPECT_EQ(GamePad_Get(0)->description, "");
    Attach(true, "Kestle controller again");
    GamePad_Poll();
    EXPECT_EQ(Notices(), std::vector<std::string>{"75 string gamepad discovered number 1"}) << "slot 1 was freed last";
}

TEST_F(GamepadDevices, ANinthJoystickWaitsForASlot) {
    std::vector<SDL_JoystickID> sticks;
    // With eight joystick slots this attaches nine sticks, numbered 0 to 8, and the one poll below
    // has to place them. Stick 8 is left over.
    for (int i = 0; i < kGamepadJoystickSlots + 1; ++i) sticks.push_back(Attach(false, ("Kestle stick " + std::to_string(i)).c_str(), 2, 1));
    GamePad_Poll();
    for (int32_t slot = kGamepadControllerSlots; slot < kGamepadSlots; ++slot) EXPECT_TRUE(GamePad_Get(slot)->connected) << slot;
    EXPECT_EQ(Notices().size(), static_cast<size_t>(kGamepadJoystickSlots));
    Detach(sticks[2]);
    GamePad_Poll();
    // Stick 2 sat in slot 4 + 2 = 6. A single poll both frees that slot and hands it to the
    // waiting stick, in that order.
    EXPECT_EQ(Notices(), (std::vector<std::string>{"75 string gamepad lost number 6", "75 string gamepad discovered number 6"}))
        << "the waiting stick takes the freed slot";
    EXPECT_EQ(GamePad_Get(6)->description, "Kestle stick 8");
}

// "gamecontrollerdb.txt" of the bundle maps a device, and the save area's is read in its place.
TEST_F(GamepadDevices, TheMappingFileOfTheGameMapsADevice) {
    const SDL_JoystickID stick = Attach(false, "Kestle filed stick", 4, 2);
    FileAreaTree tree;
    tree.Write("game/gamecontrollerdb.txt", GuidOf(stick) + ",From the bundle,a:b1,\n");
    // The database has to be filled before the poll, because the stick gets its mapping when it
    // takes its slot.
    GamepadMapping_FillDatabase();
    GamePad_Poll();
    ASSERT_NE(GamePad_Get(4)->mapping, nullptr);
    EXPECT_EQ(GamePad_Get(4)->description, "From the bundle");

    Detach(stick);
    // This poll frees slot 4 for the stick attached next, and the reset lets the database be
    // filled again from the files.
    GamePad_Poll();
    GamepadMappings_Reset();
    tree.Write("data/Game/gamecontrollerdb.txt", GuidOf(Attach(false, "Kestle filed stick", 4, 2)) + ",From the save area,a:b1,\n");
    GamepadMapping_FillDatabase();
    GamePad_Poll();
    ASSERT_NE(GamePad_Get(4)->mapping, nullptr);
    EXPECT_EQ(GamePad_Get(4)->description, "From the save area");
}

} // namespace
