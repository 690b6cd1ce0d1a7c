/*
 * Calls the rollback setup functions by name through CallBuiltinError, which hands back the error
 * text of the call, or an empty string when it raised none. What a call stored is then read from
 * Rollback_Globals(), state shared by the whole process, so the fixture resets it on both sides of
 * a test. Struct and string arguments are built by fixture helpers and kept in m_held until the
 * test is over. Console reports are caught by m_consoles and compared as text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/lifecycle.h"
#include "rollback/input_blocks.h"
#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_registrars.h"
#include "script/builtins/builtin_functions.h"
#include "script/gc/object_base.h"
#include "script/gc/root_stack.h"
#include "script/structs/struct_builders.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"

// The setup built-ins through the script's call path: what each stores, what each refuses once
// the setup has closed, and that the definitions go with the package.

namespace {

class RollbackSetupBuiltins : public testing::Test {
protected:
    void SetUp() override {
        int32_t index;
        // Registration runs just when the lookup fails, because the function table can already
        // hold these names from an earlier test.
        if (!Function_Find("rollback_define_player", &index)) RegisterRollbackFunctions();
        Rollback_ResetGlobals();
    }
    void TearDown() override {
        // Held values are set to undefined by hand so that their references are dropped before the
        // globals are reset.
        for (RValue& value : m_held) RValue_SetUndefined(&value);
        Rollback_ResetGlobals();
    }

    // A struct whose members hold these numbers, or with `text` a string member "label".
    RValue Struct(const std::vector<std::pair<const char*, double>>& members, const char* text = nullptr) {
        // The new slot is filled through its address at once, before another emplace_back can move
        // the vector's storage. For the same reason callers get a copy of the value, not a
        // reference into m_held.
        m_held.emplace_back();
        CVObjectBase* object = PlainStruct_New(&m_held.back());
        // Keeps the struct rooted while members are added, since that work may allocate.
        GCRootScope root(object);
        for (const auto& [label, code] : members) object->SetMemberReal(label, code, kStructMemberAttributes);
        if (text != nullptr) object->SetMemberString("label", text, kStructMemberAttributes);
        return m_held.back();
    }
    static RValue N(double number) { return RValue_Number(number); }
    RValue Text(const char* text) {
        m_held.emplace_back();
        RValue_SetString(&m_held.back(), text);
        return m_held.back();
    }

    ConsoleCapture m_consoles;
    std::vector<RValue> m_held;
};

TEST_F(RollbackSetupBuiltins, TheInputDelayIsClamped) {
    // A negative delay gives 5, not the lower bound: -3 is stored as 5. Values above 10 are
    // capped, so 12 becomes 10. The fraction goes before the sign is tested, which is why -0.5
    // counts as 0 and does not fall back to 5.
    const struct {
        double given;
        int32_t stored;
    } cases[] = {{-3, 5}, {12, 10}, {7, 7}, {10, 10}, {0, 0}, {-0.5, 0}, {10.9, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(CallBuiltinError("rollback_define_input_frame_delay", {N(c.given)}), "");
        EXPECT_EQ(Rollback_Globals().inputFrameDelay, c.stored) << c.given;
    }
}

TEST_F(RollbackSetupBuiltins, TheDefineCallsRefuseOnceTheSetupClosedAndChangeNothing) {
    ASSERT_EQ(CallBuiltinError("rollback_define_player", {N(4)}), "");
    ASSERT_EQ(CallBuiltinError("rollback_define_input_frame_delay", {N(3)}), "");
    ASSERT_EQ(CallBuiltinError("rollback_define_input", {Struct({{"jump", 32}})}), "");
    ASSERT_EQ(CallBuiltinError("rollback_define_mock_input", {N(1), Struct({{"jump", 32}})}), "");
    // Closes the setup by hand, so no game has to be created. The four accepted calls above leave
    // known values that the refused calls could be seen to change.
    Rollback_Globals().setupClosed = 1;
    const struct {
        const char* name;
        std::vector<RValue> arguments;
    } cases[] = {
        {"rollback_define_player", {N(5)}},
        {"rollback_define_input", {Struct({{"fire", 65}})}},
        {"rollback_define_mock_input", {N(1), Struct({{"fire", 65}})}},
        {"rollback_define_input_frame_delay", {N(8)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallBuiltinError(c.name, c.arguments),
                  std::string(c.name) + " must be called before rollback_create_game and rollback_join_game");
    // Index 4 is already the stored player object, so this call passes even with the setup closed,
    // while 5 was refused above.
    EXPECT_EQ(CallBuiltinError("rollback_define_player", {N(4)}), "") << "the same object again";
    const RollbackGlobals& globals = Rollback_Globals();
    EXPECT_EQ(globals.playerObjectIndex, 4);
    EXPECT_EQ(globals.inputFrameDelay, 3);
    // One entry, still "jump", shows that the refused "fire" definition was neither appended nor
    // swapped in. The size is asserted first because the next line indexes the list.
    ASSERT_EQ(globals.definitions.list.size(), 1u);
    EXPECT_EQ(globals.definitions.list[0].label, "jump");
    ASSERT_EQ(globals.definitions.mocks.count(1), 1u);
    EXPECT_EQ(globals.definitions.mocks.at(1)[0].label, "jump");
}

TEST_F(RollbackSetupBuiltins, AnArgumentThatIsNotAStructIsIgnored) {
    // A valid definition goes in first, so the size check at the end also proves that an ignored
    // argument does not clear what was there.
    ASSERT_EQ(CallBuiltinError("rollback_define_input", {Struct({{"jump", 32}})}), "");
    for (const RValue& notStruct : {N(5), Text("jump")}) {
        EXPECT_EQ(CallBuiltinError("rollback_define_input", {notStruct}), "");
        EXPECT_EQ(CallBuiltinError("rollback_define_mock_input", {N(0), notStruct}), "");
    }
    // A missing struct argument is treated like one of the wrong type: no error and no change.
    EXPECT_EQ(CallBuiltinError("rollback_define_input", {}), "");
    EXPECT_EQ(CallBuiltinError("rollback_define_mock_input", {N(0)}), "");
    EXPECT_EQ(Rollback_Globals().definitions.list.size(), 1u);
    EXPECT_TRUE(Rollback_Globals().definitions.mocks.empty());
}

TEST_F(RollbackSetupBuiltins, DefinitionsAreReportedAndTheirErrorsNamed) {
    // The keycode loses its fraction, so 32.9 is reported as 32. One defined input makes a size of
    // 1 bit.
    EXPECT_EQ(CallBuiltinError("rollback_define_input", {Struct({{"jump", 32.9}})}), "");
    EXPECT_EQ(m_consoles.Take(), "Pushing 'jump' with keycode '32' to input definition, size 1 bits.\n");
    EXPECT_EQ(CallBuiltinError("rollback_define_mock_input", {N(2), Struct({{"jump", 32}, {"again", 32}})}), "");
    const std::string mocks = m_consoles.Take();
    EXPECT_NE(mocks.find("Pushing 'jump' with keycode '32' to mock input definition for player_id 2.\n"), std::string::npos) << mocks;
    EXPECT_NE(mocks.find("Pushing 'again' with keycode '32' to mock input definition for player_id 2.\n"), std::string::npos)
        << "codes may repeat in a mock list";
    // Both members are kept although they share keycode 32. This list of two is also what the
    // refused call for player 2 is measured against below.
    EXPECT_EQ(Rollback_Globals().definitions.mocks.at(2).size(), 2u);
    const struct {
        const char* name;
        std::vector<RValue> arguments;
        std::string error;
    } cases[] = {
        {"rollback_define_input", {Struct({})}, "Empty input definition"},
        {"rollback_define_input", {Struct({}, "space")}, "Input definition with label label is not a real value or array of reals"},
        {"rollback_define_mock_input", {N(3), Struct({})}, "Empty mock input definition for player_id 3"},
        {"rollback_define_mock_input", {N(2), Struct({}, "space")}, "Mock definition contains non-real value"},
    };
    for (const auto& c : cases) EXPECT_EQ(CallBuiltinError(c.name, c.arguments), c.error) << c.name;
    EXPECT_EQ(Rollback_Globals().definitions.mocks.at(2).size(), 2u) << "a refused mock definition replaces nothing";
}

TEST_F(RollbackSetupBuiltins, TheFlagsAndTheLeaveRequestAreStored) {
    // A reference to the live globals, not a copy, so each check below sees the effect of the call
    // just before it.
    const RollbackGlobals& globals = Rollback_Globals();
    EXPECT_EQ(CallBuiltinError("rollback_display_events", {N(0)}), "");
    EXPECT_EQ(globals.displayEvents, 0);
    // The flag was set to 0 just above, so the 1 read next can come only from the call without an
    // argument.
    EXPECT_EQ(CallBuiltinError("rollback_display_events", {}), "");
    EXPECT_EQ(globals.displayEvents, 1) << "no argument turns it on";
    EXPECT_EQ(CallBuiltinError("rollback_use_random_input", {N(0)}), "");
    EXPECT_EQ(globals.useRandomInput, 0);
    EXPECT_EQ(CallBuiltinError("rollback_use_random_input", {N(1)}), "");
    EXPECT_EQ(globals.useRandomInput, 1);
    EXPECT_EQ(globals.leaveRequested, 0);
    EXPECT_EQ(CallBuiltinError("rollback_leave_game", {}), "");
    EXPECT_EQ(globals.leaveRequested, 1);
}

TEST_F(RollbackSetupBuiltins, DefinitionsGoWithThePackage) {
    ASSERT_EQ(CallBuiltinError("rollback_define_input", {Struct({{"jump", 32}, {"fire", 65}})}), "");
    ASSERT_EQ(CallBuiltinError("rollback_define_mock_input", {N(1), Struct({{"jump", 32}})}), "");
    ASSERT_EQ(CallBuiltinError("rollback_define_input_frame_delay", {N(2)}), "");
    // Sizes the blocks for two players so that the zero and empty checks below have something to
    // see cleared.
    Rollback_SizeInputBlocks(2);
    // The test gives up its own values before the package goes, and empties the vector so that
    // TearDown has nothing left to release afterwards.
    for (RValue& value : m_held) RValue_SetUndefined(&value);
    m_held.clear();
    Lifecycle_PackageGone();
    const RollbackGlobals& globals = Rollback_Globals();
    EXPECT_TRUE(globals.definitions.list.empty());
    EXPECT_TRUE(globals.definitions.mocks.empty());
    EXPECT_EQ(Rollback_GetInputSize(), 0);
    EXPECT_EQ(globals.blocks.playerCount, 0);
    EXPECT_TRUE(globals.blocks.current.empty());
    EXPECT_EQ(globals.blocks.frameInputs.size, 0);
    // The delay goes from 2 back to 5, the same value a negative argument gives.
    EXPECT_EQ(globals.inputFrameDelay, 5);
}

} // namespace
