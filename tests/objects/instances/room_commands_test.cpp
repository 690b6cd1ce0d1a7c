/*
 * Runs the room change and game end commands against a small loaded package and checks what they
 * leave in `g_Run`, what they print and what error they raise. That state is global, so each test
 * puts back the fields it changed at scope end.
 */
#include <gtest/gtest.h>

#include "foundation/run/run_state.h"
#include "objects/instances/room_commands.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/scope_end.h"
#include "support/vm_fixture.h"

namespace {

TEST(RoomGoto, SetsThePendingRoomUnlessTheGameIsEndingAndEndsTheGameForAMissingRoom) {
    // The slots are numbered in order: rm_a is 0, the empty one 1, rm_c 2.
    LoadedPackage package("room \"rm_a\" {\n}\nroom empty\nroom \"rm_c\" {\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    AtScopeEnd clear([] { g_Run.PendingRoom = ROOM_NONE; });
    g_Run.PendingRoom = ROOM_NONE;
    CallBuiltin("room_goto", {Number(2)});
    EXPECT_EQ(g_Run.PendingRoom, 2);
    for (int32_t ending : {ROOM_GAME_END, ROOM_EXIT}) {
        g_Run.PendingRoom = ending;
        ConsoleCapture consoles;
        Command_RoomGoto(0);
        EXPECT_EQ(g_Run.PendingRoom, ending);
        EXPECT_EQ(consoles.Output(), "Unable to change room when exiting the game\n");
    }
    // 1 is the empty slot, 3 is one past the last room, and -5 is negative.
    for (int32_t missing : {1, 3, -5}) {
        g_Run.PendingRoom = ROOM_NONE;
        EXPECT_EQ(RaisedMessage([&] { CallBuiltin("room_goto", {Number(missing)}); }),
                  "Unexisting room number: " + std::to_string(missing));
        EXPECT_EQ(g_Run.PendingRoom, ROOM_EXIT);
    }
}

TEST(GameEnd, KeepsItsCodeAsTheExitCodeAndPrintsIt) {
    LoadedPackage package("");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    AtScopeEnd clear([] {
        g_Run.PendingRoom = ROOM_NONE;
        g_Run.ExitCode = 0;
    });
    ConsoleCapture consoles;
    CallBuiltin("game_end", {Number(3)});
    // With no argument the code stays 3, and the line is printed again with it.
    CallBuiltin("game_end", {});
    EXPECT_EQ(g_Run.ExitCode, 3);
    EXPECT_EQ(g_Run.PendingRoom, ROOM_GAME_END);
    EXPECT_EQ(consoles.Error(), "###game_end###3\n###game_end###3\n");
}

} // namespace
