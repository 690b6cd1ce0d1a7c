/*
 * Makes the engine's own events happen in a small two-room game and reads back what the debugger's
 * message list holds. The same steps run twice, first with the older package format and then with
 * the newer one, and the lists are compared whole, so a surplus message fails as well as a missing
 * one. The rooms, the pending room and the format setting are shared state, which makes the order
 * of the two passes matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/debug_messages.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/run_state.h"
#include "game/frame/room_change.h"
#include "game/start/game_start.h"
#include "objects/instances/command_state.h"
#include "objects/saves/game_save.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/instance_fixture.h"

namespace {

// Turns a message into its kind, a space and its text, so "2 Save game" checks both at once.
std::vector<std::string> TakeTexts() {
    std::vector<std::string> texts;
    for (const DebugMessage& message : DebugMessages_Take()) texts.push_back(std::to_string(message.kind) + " " + message.text);
    return texts;
}

// The engine's own events reach the debugger's list only with the newer package format; the
// game's output (debug_event) with either. Each event is made as a game makes it.
TEST(DebugMessageWriters, EngineEventsAreListedForTheNewerFormat) {
    const bool formatBefore = RunSettings_NewPackageFormat();
    LoadedPackage package(WithTestVariables("gen8 {\n rooms 0 1\n}\nroom \"rm_a\" {\n}\nroom \"rm_b\" {\n}\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Prepare();
    g_Run.PendingRoom = ROOM_NONE;
    Run_GameStart();
    ConsoleCapture consoles;
    for (const bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "newer format" : "older format");
        RunSettings_SetNewPackageFormat(newer);
        DebugMessages_Reset();
        DebugMessages_SetEnabled(true);
        RValue text{};
        RValue_InitString(&text, "event text");
        RValue report = CallBuiltin("debug_event", {text});
        RValue_SetUndefined(&report);
        RValue_SetUndefined(&text);
        // The game starts in rm_a, so the older pass goes to room 1 and the newer pass back to
        // room 0. Both are real changes, and the second one gives the expected "from rm_b to
        // rm_a".
        CallBuiltin("room_goto", {Number(newer ? 0 : 1)});
        Run_HandleRoomChange();
        CallBuiltin("game_restart", {});
        // Drops the room change that the restart asked for, so the next pass still begins in the
        // room this one went to.
        g_Run.PendingRoom = ROOM_NONE;
        RValue buffer = CallBuiltin("buffer_create", {Number(64), Number(1), Number(1)});
        CallBuiltin("game_save_buffer", {buffer});
        CallBuiltin("game_load_buffer", {buffer});
        // The load is only queued at this point, yet its message is already expected in the list.
        EXPECT_TRUE(Game_LoadQueued());
        CallBuiltin("buffer_delete", {buffer});
        CallBuiltin("draw_texture_flush", {});
        std::vector<std::string> expected = {"1 event text"};
        if (newer) {
            expected.insert(expected.end(), {"2 Room switch from rm_b to rm_a", "2 Game restarted", "2 Save game", "2 Load game",
                                             "4 Flushed all textures"});
        }
        EXPECT_EQ(TakeTexts(), expected);
    }
    DebugMessages_Reset();
    RunSettings_SetNewPackageFormat(formatBefore);
    // The run state outlives the test, so the pending room and the exit code are cleared for the
    // tests that follow.
    g_Run.PendingRoom = ROOM_NONE;
    Run_GameEnd();
    g_Run.PendingRoom = ROOM_NONE;
    g_Run.ExitCode = 0;
}

} // namespace
