/*
 * Calls the gamepad built-ins by their script names and compares the text form of what they
 * answer, the errors they raise and the lines they print to the error console. The function table,
 * the pad table and the mapping database are global, so the fixture rebuilds them before each test
 * and clears them afterwards. No device is read here: tests write button, axis and connection
 * state straight into a slot and read it back through the built-ins. Setters are checked by a
 * later getter or by the slot's own fields, because their return value says little.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/console.h"
#include "script/builtins/builtin_functions.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/vm_fixture.h"
#include "system/input/gamepad_mapping.h"
#include "system/input/gamepad_table.h"
#include "system/system_registrars.h"

namespace {

// The family registered into an empty table over a fresh pad table and database.
class GamepadBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        Function_FreeTable();
        GamepadMappings_Reset();
        GamePad_Init();
        RegisterGamepadFunctions();
    }
    void TearDown() override {
        Function_FreeTable();
        GamePad_Shutdown();
        GamepadMappings_Reset();
    }

    // Uses up its arguments: they are set to undefined after the call, so callers build new values
    // for each one. The result is turned into text before it is released, since the text is read
    // from it.
    static std::string Call(const char* name, std::vector<RValue> arguments = {}) {
        RValue result = CallBuiltin(name, arguments);
        std::string described = Describe(result);
        // Keeps a string result without text apart from an empty one: gamepad_get_description
        // gives "null string" for a pad outside the table but "string " for slot 0.
        if (RValue_Kind(&result) == KIND_STRING && result.str == nullptr) described = "null string";
        RValue_SetUndefined(&result);
        for (RValue& argument : arguments) RValue_SetUndefined(&argument);
        return described;
    }
    // The counterpart of Call for arguments that must be refused: it gives back the message of the
    // raised error and releases the arguments in the same way.
    static std::string Raised(const char* name, std::vector<RValue> arguments) {
        const std::string message = CallBuiltinError(name, arguments);
        for (RValue& argument : arguments) RValue_SetUndefined(&argument);
        return message;
    }

    // As a member it is constructed before SetUp runs, so a test that expects an empty error
    // console also covers the setup.
    ConsoleCapture m_consoles;
};

TEST_F(GamepadBuiltins, APadOutsideTheTableLeavesTheFirstAnswer) {
    struct Case {
        const char* name;
        // The numeric arguments that follow the pad index; empty where the built-in takes the pad
        // alone.
        std::vector<double> rest;
        const char* answer;
    } cases[] = {
        {"gamepad_is_connected", {}, "number 0"},
        {"gamepad_get_description", {}, "null string"},
        {"gamepad_get_button_threshold", {}, "number 0"},
        {"gamepad_set_button_threshold", {-3}, "number 0"},
        {"gamepad_get_axis_deadzone", {}, "number 0"},
        {"gamepad_set_axis_deadzone", {7}, "number 0"},
        {"gamepad_button_count", {}, "number 0"},
        {"gamepad_button_check", {0x8001}, "number 0"},
        {"gamepad_button_check_pressed", {0x8001}, "number 0"},
        {"gamepad_button_check_released", {0x8001}, "number 0"},
        {"gamepad_button_value", {0x8001}, "number 0"},
        {"gamepad_axis_count", {}, "number 0"},
        {"gamepad_axis_value", {0x8011}, "number 0"},
        {"gamepad_hat_value", {0}, "number 0"},
        {"gamepad_hat_count", {}, "number 0"},
        {"gamepad_remove_mapping", {}, "undefined"},
        {"gamepad_get_mapping", {}, "string device index out of range"},
        {"gamepad_get_guid", {}, "string device index out of range"},
        {"gamepad_set_vibration", {1, 1}, "number 0"},
        {"gamepad_set_colour", {0xFF}, "number 0"},
        {"gamepad_get_option", {}, "undefined"},
    };
    // One index below the table, the first one past its end and one far beyond, so a bound that is
    // off by one shows up.
    for (double pad : {-1.0, static_cast<double>(kGamepadSlots), 99.0}) {
        for (const Case& c : cases) {
            std::vector<RValue> arguments{Number(pad)};
            for (double value : c.rest) arguments.push_back(Number(value));
            // The option's key is a text, which the numeric list of the case cannot hold, so it is
            // appended here.
            if (std::string(c.name) == "gamepad_get_option") arguments.push_back(String("x"));
            EXPECT_EQ(Call(c.name, arguments), c.answer) << c.name << " " << pad;
        }
        // These two take a text after the pad, so they stand outside the case table. Setting an
        // option answers a bool, unlike the other setters, which answer a number.
        EXPECT_EQ(Call("gamepad_test_mapping", {Number(pad), String("g,n,a:b0,")}), "undefined");
        EXPECT_EQ(Call("gamepad_set_option", {Number(pad), String("x"), Number(1)}), "bool 0");
    }
    EXPECT_EQ(m_consoles.Take(&ErrorConsole), "") << "nothing is said of a pad outside the table";
}

TEST_F(GamepadBuiltins, TheTableAndItsTuning) {
    EXPECT_EQ(Call("gamepad_get_device_count"), "number 12");
    EXPECT_EQ(Call("gamepad_is_supported"), "number 0") << "no back end reads devices";
    EXPECT_EQ(Raised("gamepad_set_axis_deadzone", {Number(0), Number(1.5)}), "Axis dead zone is outside the accepted range");
    EXPECT_EQ(Raised("gamepad_set_button_threshold", {Number(0), Number(-0.1)}),
              "Button threshold is outside the accepted range");
    // Still 0 after the refused 1.5: a value out of range raises before anything is stored.
    EXPECT_EQ(Call("gamepad_get_axis_deadzone", {Number(0)}), "number 0");
    // The upper bound 1 itself is accepted. The setter answers 0 on success too, the same as for a
    // pad outside the table, so only the getter shows that the value arrived.
    EXPECT_EQ(Call("gamepad_set_axis_deadzone", {Number(0), Number(1)}), "number 0");
    EXPECT_EQ(Call("gamepad_get_axis_deadzone", {Number(0)}), "number 1");
    EXPECT_EQ(Call("gamepad_set_button_threshold", {Number(3), Number(0.25)}), "number 0");
    EXPECT_EQ(Call("gamepad_get_button_threshold", {Number(3)}), "number 0.25");
    EXPECT_EQ(Call("gamepad_get_guid", {Number(0)}), "string none");
    EXPECT_EQ(Call("gamepad_get_mapping", {Number(0)}), "string no mapping");
    EXPECT_EQ(Call("gamepad_get_description", {Number(0)}), "string ");
    EXPECT_EQ(Call("gamepad_button_count", {Number(0)}), "number 0") << "while disconnected";
    // Connecting the slot by hand is what changes the button count from 0 to 16.
    GamePad_Get(0)->SetConnected(true);
    EXPECT_EQ(Call("gamepad_is_connected", {Number(0)}), "number 1");
    EXPECT_EQ(Call("gamepad_button_count", {Number(0)}), "number 16");
    EXPECT_EQ(Call("gamepad_axis_count", {Number(0)}), "number 4");
    EXPECT_EQ(Call("gamepad_hat_count", {Number(0)}), "number 0");
}

TEST_F(GamepadBuiltins, ConstantsReadEachSlotsLayout) {
    // Slot 0 is fed 16 buttons and 4 axes, slot 4 is fed 128 and 40, and the same constant reads
    // different places in them. 0x8001 answers from button 12 in slot 0 but from button 0 in slot
    // 4. 0x8012 reads axis 1 in both, with the sign turned in slot 0 (1 becomes -1) and kept in
    // slot 4 (0.5 stays 0.5).
    std::vector<float> buttons(16, 0.0f);
    buttons[12] = 1.0f;
    const float up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    // The first update of a fresh pad: a button that is down counts as held and as pressed at
    // once, and not as released.
    GamePad_Get(0)->Update(buttons.data(), up);
    std::vector<float> raw(128, 0.0f);
    raw[0] = 1.0f;
    std::vector<float> axes(40, 0.0f);
    axes[1] = 0.5f;
    GamePad_Get(4)->Update(raw.data(), axes.data());
    struct Case {
        const char* name;
        int pad;
        int constant;
        const char* answer;
    } cases[] = {
        {"gamepad_button_check", 0, 0x8001, "number 1"},
        {"gamepad_button_check_pressed", 0, 0x8001, "number 1"},
        {"gamepad_button_check_released", 0, 0x8001, "number 0"},
        {"gamepad_button_value", 0, 0x8001, "number 1"},
        {"gamepad_button_check", 0, 0x8002, "number 0"},
        {"gamepad_button_check", 4, 0x8001, "number 1"},
        {"gamepad_button_check", 4, 0x800D, "number 0"},
        {"gamepad_axis_value", 0, 0x8012, "number -1"},
        {"gamepad_axis_value", 4, 0x8012, "number 0.5"},
        {"gamepad_hat_value", 0, 0, "number 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.name, {Number(c.pad), Number(c.constant)}), c.answer) << c.name << " " << c.pad << " " << c.constant;
}

TEST_F(GamepadBuiltins, MappingsFromScripts) {
    // The database already holds mappings after the setup, so the later checks compare against
    // this text instead of a fixed one.
    const std::string before = GamepadMapping_DatabaseText();
    ASSERT_FALSE(before.empty()) << "the engine's own mappings";
    EXPECT_EQ(Call("gamepad_add_hardware_mapping_from_string", {String("one,comma")}), "undefined");
    EXPECT_EQ(m_consoles.Take(&ErrorConsole), "Unable to parse mapping string - one,comma\n");
    // The refused text left the database as it was.
    EXPECT_EQ(Call("gamepad_get_hardware_mappings"), "string " + before);
    EXPECT_EQ(Call("gamepad_add_hardware_mapping_from_string", {String("03aa,Game pad,a:b4,")}), "undefined");
    // A mapping added by a script goes in front of the existing ones, with the platform entry
    // inserted after its name.
    EXPECT_EQ(Call("gamepad_get_hardware_mappings"), "string 03aa,Game pad,platform:Linux,a:b4,\n" + before);
    // The lookup ignores case: stored as 03aa, found as 03AA.
    ASSERT_NE(GamepadMapping_FindForGUID("03AA"), nullptr);
    EXPECT_TRUE(GamepadMapping_FindForGUID("03AA")->fromScript);
    EXPECT_EQ(Call("gamepad_add_hardware_mapping_from_file", {String("missing.txt")}), "number 0");

    // A tested mapping belongs to its slot alone. It reads back with the platform entry added and
    // without the ~ of a1~, and removing it returns the slot to "no mapping".
    EXPECT_EQ(Call("gamepad_test_mapping", {Number(5), String("g,Tested,lefty:a1~,")}), "undefined");
    EXPECT_EQ(Call("gamepad_get_mapping", {Number(5)}), "string g,Tested,platform:Linux,lefty:a1,");
    EXPECT_EQ(Call("gamepad_remove_mapping", {Number(5)}), "undefined");
    EXPECT_EQ(Call("gamepad_get_mapping", {Number(5)}), "string no mapping");

    // Registered again, the family fills nothing twice.
    RegisterGamepadFunctions();
    // The text also shows that the mapping tested on slot 5 never entered the database.
    EXPECT_EQ(GamepadMapping_DatabaseText(), "03aa,Game pad,platform:Linux,a:b4,\n" + before);
}

TEST_F(GamepadBuiltins, OptionsAreNeverDeclaredHere) {
    // The slot is inside the table, so unlike an index outside it, each failed option call prints
    // a line.
    EXPECT_EQ(Call("gamepad_set_option", {Number(2), String("rumble"), Number(1)}), "bool 0");
    EXPECT_EQ(Call("gamepad_get_option", {Number(2), String("rumble")}), "undefined");
    // A number given as the key fails as well, and the printed line shows an empty name for it.
    EXPECT_EQ(Call("gamepad_set_option", {Number(1), Number(3), Number(1)}), "bool 0");
    EXPECT_EQ(m_consoles.Take(&ErrorConsole), "Failed to set option 'rumble' for gamepad 2.\n"
                                              "Could not get option 'rumble' for gamepad 2.\n"
                                              "Failed to set option '' for gamepad 1.\n");
    EXPECT_EQ(Call("gamepad_set_colour", {Number(1), Number(0xFF0000)}), "number 0");
    // Both spellings are registered, and both answer 0.
    EXPECT_EQ(Call("gamepad_set_color", {Number(1), Number(0xFF0000)}), "number 0");
    EXPECT_EQ(Call("gamepad_set_vibration", {Number(1), Number(0.5), Number(2)}), "number 0");
    EXPECT_EQ(GamePad_Get(1)->vibrationLeft, 0.5f);
    // The strength 2 was limited to 1, while 0.5 was stored unchanged.
    EXPECT_EQ(GamePad_Get(1)->vibrationRight, 1.0f);
}

} // namespace
