/*
 * Calls the session built-ins by name, as a script does, then reads what they left behind: the
 * rollback globals, the frame pacing driver, the read-only seed flag, the run state and the
 * printed text. That state is process-wide, so the fixture puts it back after a test and the table
 * test also resets it before each row. CallBuiltinError gives the raised message, an empty string
 * meaning none, while CallBuiltin gives the returned value. The last test goes further: it swaps
 * the session's backend for a stub and then steps the session by hand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/random_well512.h"
#include "foundation/run/run_state.h"
#include "game/frame/frame_tick.h"
#include "rollback/backends/sync_test_backend.h"
#include "rollback/frame_driver.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_package.h"
#include "rollback/rollback_registrars.h"
#include "script/builtins/builtin_functions.h"
#include "script/gc/object_base.h"
#include "script/gc/root_stack.h"
#include "script/structs/struct_builders.h"
#include "script/values/value_converters.h"
#include "support/call_builtin.h"

// The built-ins that start, join and talk to a session, through the script's call path.

namespace {

// Builds on RollbackGamePackage: its set-up runs before this class's own and its tear-down after,
// so the flags below are cleared while the package is still in place.
class RollbackGameStart : public RollbackGamePackage {
protected:
    void SetUp() override {
        RollbackGamePackage::SetUp();
        int32_t index;
        // Registers only when the name is not found, so the table is not filled a second time by
        // the next test in the same process. The index is just the lookup's output and goes
        // unused.
        if (!Function_Find("rollback_create_game", &index)) RegisterRollbackFunctions();
    }
    void TearDown() override {
        // These four are what rollback_create_game changes outside the rollback globals. Left set,
        // they would carry a driver, a locked seed or an active rollback into the next test.
        Pacing.Driver = nullptr;
        SeedReadOnly = false;
        g_Run.ManagedObjectChecks = false;
        Run_SetRollbackActive(0);
        RollbackGamePackage::TearDown();
    }
    static RValue N(double number) { return RValue_Number(number); }
    static RValue B(bool flag) {
        RValue value;
        RValue_InitUndefined(&value);
        RValue_SetBool(&value, flag);
        return value;
    }
};

// Every way rollback_create_game ends: the session it makes (or none), what it prints, its error,
// and the setup closed, the seed locked and the checks on whatever the outcome.
TEST_F(RollbackGameStart, CreateGameStartsASyncTestOrOnePlayerOrRefuses) {
    // One row of the table: the call's arguments and the state expected afterwards. An empty error
    // means the call must raise nothing, and players is the count the globals hold even when the
    // call was refused.
    struct Case {
        const char* name;
        std::vector<RValue> arguments;
        std::string error;
        bool session;
        bool syncTest;
        int32_t players;
        bool rollbackActive;
        std::string said;
    };
    const std::string syncTest = "Starting in local synctest mode\n";
    const Case cases[] = {
        {"two players, sync test by default", {N(2)}, "", true, true, 2, true, syncTest},
        {"four players, a sync test asked for", {N(4), B(true)}, "", true, true, 4, true, syncTest},
        {"one player", {N(1), B(false)}, "", true, false, 1, false, ""},
        {"one player and a text", {N(1), B(false), N(7)}, "", true, false, 1, false, ""},
        {"two players outside the sync test", {N(2), B(false)},
         "Multiplayer rollback is only supported in the sorelux target.", false, false, 2, false, ""},
        {"no players", {N(0)}, "rollback_create_game, number of players set to 0 but must be in the range 1 to 4", false,
         false, 0, false, ""},
        {"five players", {N(5)}, "rollback_create_game, number of players set to 5 but must be in the range 1 to 4",
         false, false, 5, false, ""},
    };
    // The rows run inside one SetUp, so what the row before changed has to be undone here.
    // Otherwise a refused row could find the session or the driver of an earlier one and fail for
    // the wrong reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rollback_ResetGlobals();
        Pacing.Driver = nullptr;
        SeedReadOnly = false;
        g_Run.ManagedObjectChecks = false;
        Run_SetRollbackActive(0);
        // The result is dropped on purpose: the call empties the captured output, so the
        // comparison further down sees only what this row prints.
        Said();

        EXPECT_EQ(CallBuiltinError("rollback_create_game", c.arguments), c.error);

        const RollbackGlobals& globals = Rollback_Globals();
        EXPECT_EQ(globals.session != nullptr, c.session);
        // The comparison works both ways: with a session the driver must be installed, and without
        // one it must not be.
        EXPECT_EQ(Pacing.Driver == &Rollback_FrameDriver, c.session) << "the driver runs the session's frames";
        EXPECT_EQ(globals.syncTest != 0, c.syncTest);
        EXPECT_EQ(globals.numPlayers, c.players) << "a bad count is kept";
        EXPECT_EQ(Run_IsRollbackActive() != 0, c.rollbackActive);
        EXPECT_EQ(Said(), c.said);
        // These three stand outside the branch on the session, so the refused rows have to meet
        // them too.
        EXPECT_EQ(globals.setupClosed, 1);
        EXPECT_TRUE(SeedReadOnly);
        EXPECT_TRUE(g_Run.ManagedObjectChecks);
        if (c.session) {
            EXPECT_EQ(globals.localPlayerId, 0);
            EXPECT_EQ(globals.playerInfo.size(), static_cast<size_t>(c.players));
            // The cast tells the two kinds of session apart by the backend's real type. For one
            // player outside the sync test it must give null, although a session exists.
            EXPECT_EQ(dynamic_cast<SyncTestBackend*>(globals.session->GetBackend()) != nullptr, c.syncTest);
            EXPECT_GT(globals.definitions.inputSize, 0) << "the default inputs, none being defined";
        } else {
            // The closed setup is seen from the script's side: even after a failed create, a later
            // define call is turned away with an error.
            EXPECT_EQ(CallBuiltinError("rollback_define_input_frame_delay", {N(3)}),
                      "rollback_define_input_frame_delay must be called before rollback_create_game and "
                      "rollback_join_game");
        }
    }
}

// Inputs the game defined are kept: the session's blocks have their size.
TEST_F(RollbackGameStart, DefinedInputsAreKept) {
    RValue holder;
    RValue_InitUndefined(&holder);
    CVObjectBase* definition = PlainStruct_New(&holder);
    {
        // The root protects the struct while members are added, as adding one may allocate. It
        // ends with this block, before the holder lets go of the struct.
        GCRootScope root(definition);
        definition->SetMemberReal("jump", 32, kStructMemberAttributes);
        EXPECT_EQ(CallBuiltinError("rollback_define_input", {holder}), "");
    }
    // The script's struct is released before the game is created, so the label checked below must
    // come from the definitions list and not from a struct still held here.
    RValue_SetUndefined(&holder);
    EXPECT_EQ(CallBuiltinError("rollback_create_game", {N(1), B(false)}), "");
    // One entry means the default inputs, which have several, were not installed over the defined
    // one. It is an ASSERT because the next line indexes the list.
    ASSERT_EQ(Rollback_Globals().definitions.list.size(), 1u);
    EXPECT_EQ(Rollback_Globals().definitions.list[0].label, "jump");
}

// Joining closes the setup as a created game does, warns and starts nothing.
TEST_F(RollbackGameStart, JoinClosesTheSetupAndStartsNothing) {
    // No error is expected: the refusal shows only in the printed warning, so a script that joins
    // keeps running.
    EXPECT_EQ(CallBuiltinError("rollback_join_game", {N(0)}), "");
    EXPECT_EQ(Said(), "Warning: You can only join multiplayer games in the sorelux target.\n");
    EXPECT_EQ(Rollback_Globals().session, nullptr);
    EXPECT_EQ(Pacing.Driver, nullptr);
    EXPECT_EQ(Rollback_Globals().setupClosed, 1);
    EXPECT_TRUE(SeedReadOnly);
    EXPECT_TRUE(g_Run.ManagedObjectChecks);
}

// A backend that cannot synchronise on the frame yet.
class NotReadyBackend : public Backend {
public:
    RollbackError AddPlayer(const PlayerRecord*, int32_t*) override { return RollbackError::Ok; }
    RollbackError AddLocalInput(int32_t, const void*, int32_t) override { return RollbackError::Ok; }
    RollbackError SyncInput(void*, int32_t, int32_t*) override { return RollbackError::Ok; }
    // The only answer that differs from Ok, so a false result from rollback_sync_on_frame can be
    // traced to this refusal.
    RollbackError SyncOnFrame() override { return RollbackError::SyncOnFrameNotReady; }
};

// The calls a running session answers: the sync on a frame (a refusal has the frame run again, a
// success clears that), the start (the local sessions answer unsupported, which is dropped) and
// random input (handed on to the sync test).
TEST_F(RollbackGameStart, TheSessionAnswersTheCallsMadeOfIt) {
    const RValue alone = CallBuiltin("rollback_sync_on_frame", {});
    EXPECT_FALSE(RValue_ToBool(&alone)) << "no session";
    // Without a session the call answers false but leaves the pending flag alone, unlike the
    // refusal below, which sets it.
    EXPECT_EQ(Rollback_Globals().syncOnFramePending, 0);

    ASSERT_EQ(CallBuiltinError("rollback_create_game", {N(2)}), "");
    EXPECT_EQ(CallBuiltinError("rollback_start_game", {}), "");
    // The real backend is kept aside, not destroyed, because the same session needs it again for
    // the success case and for the input step at the end.
    std::unique_ptr<Backend> syncTest = std::move(Rollback_Globals().session->backend);
    Rollback_Globals().session->backend = std::make_unique<NotReadyBackend>();
    const RValue refused = CallBuiltin("rollback_sync_on_frame", {});
    // The kind is checked as well as the value, since an undefined or a zero could also convert to
    // false.
    EXPECT_EQ(RValue_Kind(&refused), KIND_BOOL);
    EXPECT_FALSE(RValue_ToBool(&refused));
    EXPECT_EQ(Rollback_Globals().syncOnFramePending, 1) << "the frame runs again";
    Rollback_Globals().session->backend = std::move(syncTest);
    const RValue synced = CallBuiltin("rollback_sync_on_frame", {});
    EXPECT_TRUE(RValue_ToBool(&synced)) << "a sync test synchronises";
    EXPECT_EQ(Rollback_Globals().syncOnFramePending, 0);

    // Random input off: the second player's block stays empty.
    EXPECT_EQ(CallBuiltinError("rollback_use_random_input", {B(false)}), "");
    EXPECT_EQ(Rollback_Globals().useRandomInput, 0);
    RollbackSession& session = *Rollback_Globals().session;
    // From here the test does a frame's work itself: poll, hand in the local player's block, then
    // fetch the blocks of both players.
    ASSERT_EQ(session.Poll(), RollbackError::Ok);
    const int32_t size = Rollback_Globals().definitions.inputSize;
    std::vector<uint8_t> local(size, 0);
    ASSERT_EQ(session.AddLocalInput(0, local.data(), size), RollbackError::Ok);
    // Filled with 0xff so that a block SyncInput never wrote cannot pass for an empty one. Player
    // 0 has the first size bytes and player 1 the next size bytes, which is the half compared
    // below.
    std::vector<uint8_t> inputs(2 * size, 0xff);
    int32_t flags = -1;
    ASSERT_EQ(session.SyncInput(inputs.data(), 2 * size, &flags), RollbackError::Ok);
    EXPECT_EQ(std::vector<uint8_t>(inputs.begin() + size, inputs.end()), std::vector<uint8_t>(size, 0))
        << "the session is told";
}

} // namespace
