/*
 * Runs the kestle-debug command line as a process of its own and checks its whole standard output,
 * error output and exit code. For sessions with a real game, DebuggedGame starts the game first,
 * because only the game's output tells which port it got; that port is then written into the
 * commands and the expected texts, RunDebugger runs the client to its end, and the game's own end
 * is awaited last. One test attaches where nobody listens and needs no game. The last one has no
 * game either: it answers the client over a loopback socket, with messages built by the helpers of
 * debug_wire.h.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "debugger/debug_wire.h"
#include "debugger/debugged_game.h"
#include "support/external_tools.h"
#include "support/package_fixture.h"
#include "support/program_run.h"

namespace {

// kestle-debug run with the commands in a file, against a played game; its outputs.
ProgramResult RunDebugger(const std::string& commands) {
    // Declared ahead of the run so that it outlives it: the client reads its commands from a file
    // in this folder.
    ScratchDir folder;
    ProgramRun run;
    run.program = "tools/debug_client/kestle-debug";
    run.arguments = {"-x", folder.Write("commands.txt", commands)};
    // As long as the 120 seconds the games here are given, so a `wait` that never sees its stop
    // ends in a failure, not a hang.
    run.timeoutSeconds = 120;
    return RunKestle(run);
}

// Takes the text by value and edits that copy, so the tables' literals can be passed directly.
std::string Replaced(std::string text, const std::string& port) {
    // The search goes on behind the port just written. With port 50123, "attach PORT 30" matches
    // at 7, and the next search starts at 12. Each upper-case PORT is replaced, so a case's texts
    // can't use the word for anything else.
    for (size_t at = text.find("PORT"); at != std::string::npos; at = text.find("PORT", at + port.size())) {
        text.replace(at, 4, port);
    }
    return text;
}

// The command line through a whole session with the stepped game (debugged_game.h): each case
// attaches to a game waiting for its debugger, and its commands answer exactly so. PORT stands
// for the game's port.
TEST(DebugCommandLine, SessionsWithAPlayedGame) {
    // Offsets and lines come from the table above SteppedGameSource. In the first case the
    // breakpoint at 44, on the step event's exit, is deleted before `step in`, so that stepping on
    // from 12 reaches the next frame's call at 0 instead. In the second, -2.5 times 2 prints -5,
    // and the next tick adds 1, hence the watch's -1.5. From there the count passes 3 only after
    // five more steps, at 3.5, which is the time `pause` has to catch the game. The `print` after
    // `quit` has no answer, as `quit` ends the session.
    const struct {
        const char* what;
        const char* commands;
        const char* output;
        // Compared apart from the output, so a case fixes the order within each stream but not how
        // the two interleave.
        const char* errors;
        // 1 as soon as one command failed, even if later ones succeed: the third case ends with a
        // breakpoint that is set, and still gives 1.
        int exitCode;
        bool gameEnds; // the game runs to its own end once the debugger left
        // Rows that stop before this member get the default; the last case alone names another
        // game.
        std::string (*game)(int32_t port) = SteppedGame;
    } cases[] = {
        {"breakpoints by line and offset, the first call stopped at, steps of each kind and the stack",
         "attach PORT 30\n"
         "break init\n"
         "break tick:2\n"
         "break vtl_Object_obj_player_Step_0 44\n"
         "breakpoints\n"
         "resume\n"
         "wait\n"
         "step over\n"
         "resume\n"
         "wait\n"
         "print global.calls\n"
         "stack\n"
         "step out\n"
         "step over\n"
         "delete vtl_Object_obj_player_Step_0 44\n"
         "step in\n"
         "step in\n"
         "delete tick:2\n"
         "delete init\n"
         "breakpoints\n"
         "disconnect\n",
         "attached to 127.0.0.1:PORT (3 code entries, with source lines)\n"
         "breakpoint at vtl_GlobalScript_init at 0 (line 1)\n"
         "breakpoint at vtl_Script_tick at 24 (line 2)\n"
         "breakpoint at vtl_Object_obj_player_Step_0 at 44 (line 2)\n"
         "vtl_GlobalScript_init at 0 (line 1)\n"
         "vtl_Script_tick at 24 (line 2)\n"
         "vtl_Object_obj_player_Step_0 at 44 (line 2)\n"
         "running\n"
         "paused in vtl_GlobalScript_init at 0 (line 1)\n"
         "paused in vtl_GlobalScript_init at 16 (line 2)\n"
         "running\n"
         "paused in vtl_Script_tick at 24 (line 2)\n"
         "global.calls = 1\n"
         "#0 vtl_Script_tick at 24 (line 2) self 100001\n"
         "#1 vtl_Object_obj_player_Step_0 at 8 (line 1) self 100001\n"
         "paused in vtl_Object_obj_player_Step_0 at 8 (line 1)\n"
         "paused in vtl_Object_obj_player_Step_0 at 12 (line 2)\n"
         "deleted the breakpoint at vtl_Object_obj_player_Step_0 at 44 (line 2)\n"
         "paused in vtl_Object_obj_player_Step_0 at 0 (line 1)\n"
         "paused in vtl_Script_tick at 0 (line 1)\n"
         "deleted the breakpoint at vtl_Script_tick at 24 (line 2)\n"
         "deleted the breakpoint at vtl_GlobalScript_init at 0 (line 1)\n"
         "no breakpoints\n"
         "disconnected\n",
         "", 0, true},
        {"variables read and written, watches at each stop, the instances in code and between frames",
         "attach 127.0.0.1 PORT\n"
         "break vtl_Object_obj_player_Step_0:2\n"
         "resume\n"
         "wait 30\n"
         "print global.calls\n"
         "set global.calls -2.5\n"
         "set global.label \"two words\"\n"
         "print push.v global.calls; push.i.e 2; mul.i.v\n"
         "print x\n"
         "set x 12\n"
         "print 100001.x\n"
         "watch global.calls\n"
         "watch global.label\n"
         "instances\n"
         "resume\n"
         "wait\n"
         "unwatch 1\n"
         "watches\n"
         "delete vtl_Object_obj_player_Step_0:2\n"
         "resume\n"
         "pause\n"
         "instances\n"
         "print global.label\n"
         "quit\n"
         "print global.calls\n",
         "attached to 127.0.0.1:PORT (3 code entries, with source lines)\n"
         "breakpoint at vtl_Object_obj_player_Step_0 at 12 (line 2)\n"
         "running\n"
         "paused in vtl_Object_obj_player_Step_0 at 12 (line 2)\n"
         "global.calls = 1\n"
         "global.calls = -2.5\n"
         "global.label = \"two words\"\n"
         "push.v global.calls; push.i.e 2; mul.i.v = -5\n"
         "x = 0\n"
         "x = 12\n"
         "100001.x = 12\n"
         "watch 1: global.calls\n"
         "watch 2: global.label\n"
         "100001 obj_player\n"
         "running\n"
         "paused in vtl_Object_obj_player_Step_0 at 12 (line 2)\n"
         "  1: global.calls = -1.5\n"
         "  2: global.label = \"two words\"\n"
         "  2: global.label = \"two words\"\n"
         "deleted the breakpoint at vtl_Object_obj_player_Step_0 at 12 (line 2)\n"
         "running\n"
         "paused between frames\n"
         "  2: global.label = \"two words\"\n"
         "100001 obj_player\n"
         "global.label = \"two words\"\n",
         "", 0, true},
        {"what cannot be done is said, and the session goes on",
         "break tick\n"
         "attach PORT 30\n"
         "break nothing\n"
         "break tick:9\n"
         "break tick 6\n"
         "delete tick 8\n"
         "step sideways\n"
         "stack\n"
         "frobnicate\n"
         "unwatch 4\n"
         "set global.calls twelve\n"
         "break tick 8\n",
         "attached to 127.0.0.1:PORT (3 code entries, with source lines)\n"
         "breakpoint at vtl_Script_tick at 8 (line 1)\n",
         "break: not attached (attach first)\n"
         "break: the game names no code entry or script nothing\n"
         "break: no code of tick is on line 9\n"
         "break: an offset is a byte count from 0, a multiple of 4\n"
         "delete: no breakpoint at vtl_Script_tick at 8 (line 1)\n"
         "step: step in, step over or step out\n"
         "stack: the game is not paused\n"
         "frobnicate: no such command (help lists them)\n"
         "unwatch: no watch 4\n"
         "set: a value is a number or a \"text\"\n",
         1, false},
        {"a step from the start-up wait stops in the global code, which is named; a failed evaluation fails",
         "attach PORT\n"
         "step in\n"
         "stack\n"
         "print global.nosuch\n"
         "watch global.nosuch\n"
         "watches\n"
         "step over\n"
         "print global.calls\n"
         "disconnect\n",
         "attached to 127.0.0.1:PORT (3 code entries, with source lines)\n"
         "paused in vtl_GlobalScript_init at 0 (line 1)\n"
         "#0 vtl_GlobalScript_init at 0 (line 1)\n"
         "watch 1: global.nosuch\n"
         "  1: global.nosuch: the game could not evaluate it\n"
         "paused in vtl_GlobalScript_init at 16 (line 2)\n"
         "  1: global.nosuch: the game could not evaluate it\n"
         "global.calls = 0\n"
         "disconnected\n",
         "print: the game could not evaluate global.nosuch\n",
         1, true, SteppedGameGlobalCodeAlone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh game for each case, since a game serves one session and then ends.
        DebuggedGame session;
        ASSERT_TRUE(session.Start("tests/debugger/stepped.kpk", c.game, 120));
        // Read after Start, which replaces the probed port with the one the game said it listens
        // on.
        const std::string port = std::to_string(session.Port());
        const ProgramResult result = RunDebugger(Replaced(c.commands, port));
        EXPECT_EQ(result.output, Replaced(c.output, port)) << result.errors << session.Game().Output();
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.exitCode, c.exitCode);
        if (c.gameEnds) {
            // In each of these cases the debugger leaves while the game is paused, so a normal end
            // also shows that its leaving lets the game go on.
            EXPECT_EQ(session.Game().Wait(), 0) << session.Game().Output();
        } else {
            // Never given its breakpoint list, the game still waits: a quit signal ends the wait.
            session.Game().Signal(SIGTERM);
            // A quit signal during the wait gives exit status 0 too, the same as a game that ended
            // itself.
            EXPECT_EQ(session.Game().Wait(), 0) << session.Game().Output();
        }
    }
}

// The debugger page's example as the page plays it: examples/debugger/debugger.kpk, built with
// debugging, waits for its debugger, and kestle-debug running examples/debugger/session.txt stops
// it in its global code before that ran, then in add_point, reads the score and the stack, steps
// back to the caller, sets the score and lets the game run to its end (the port the page uses,
// 6502, is swapped for a free one).
TEST(DebugCommandLine, ThePagesExampleSession) {
    // Replaces the first match only, and fails the test when there is none, so an edited example
    // can't quietly run on its fixed port. The texts searched for include the word before the
    // number, which leaves any other 6502 alone.
    const auto withPort = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // `replace` at npos would throw, and the failure is already recorded.
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    DebuggedGame session;
    ASSERT_TRUE(session.Start("examples/debugger/debugger.kpk",
                              [&](int32_t port) {
                                  // Called within Start with the probed port, before the game is
                                  // launched.
                                  return withPort(ReadSource("examples/debugger/debugger.kpk"), "debugger_port 6502",
                                                  "debugger_port " + std::to_string(port));
                              },
                              120));
    const std::string port = std::to_string(session.Port());
    const ProgramResult result =
        RunDebugger(withPort(ReadSource("examples/debugger/session.txt"), "attach 6502", "attach " + port));
    EXPECT_EQ(result.output, "attached to 127.0.0.1:" + port +
                                 " (3 code entries, with source lines)\n"
                                 "breakpoint at vtl_GlobalScript_init at 0 (line 1)\n"
                                 "breakpoint at vtl_Script_add_point at 24 (line 2)\n"
                                 "running\n"
                                 "paused in vtl_GlobalScript_init at 0 (line 1)\n"
                                 "deleted the breakpoint at vtl_GlobalScript_init at 0 (line 1)\n"
                                 "running\n"
                                 "paused in vtl_Script_add_point at 24 (line 2)\n"
                                 "global.score = 1\n"
                                 "#0 vtl_Script_add_point at 24 (line 2) self 100001\n"
                                 "#1 vtl_Object_obj_game_Step_0 at 8 (line 1) self 100001\n"
                                 "paused in vtl_Object_obj_game_Step_0 at 8 (line 1)\n"
                                 "paused in vtl_Object_obj_game_Step_0 at 12 (line 2)\n"
                                 "global.score = 10\n"
                                 "deleted the breakpoint at vtl_Script_add_point at 24 (line 2)\n"
                                 "running\n")
        << result.errors << session.Game().Output();
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(session.Game().Wait(), 0) << session.Game().Output();
    // Taken after Wait, when the game has written all it will.
    const std::string played = session.Game().Output();
    EXPECT_NE(played.find("Waiting for debugger to connect...\n"), std::string::npos) << played;
    // The newline matters: without it "score 10" would match as well.
    EXPECT_NE(played.find("score 1\n"), std::string::npos) << played;
    EXPECT_EQ(played.find("score 2\n"), std::string::npos) << "the score set to 10 ends the game\n" << played;
}

// Attaching where no game listens fails within the time given, with the reason.
TEST(DebugCommandLine, AttachingWhereNothingListensFails) {
    int32_t port = 0;
    {
        // Lives only in this block. Were it still open when the debugger runs, the attach would
        // find a listener.
        LoopbackListener probe;
        port = probe.Port();
    }
    // The 1 is the time given to the attach. The `resume` behind it shows that a failed command
    // doesn't stop the ones that follow.
    const ProgramResult result = RunDebugger("attach " + std::to_string(port) + " 1\nresume\n");
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "attach: nothing listens on 127.0.0.1:" + std::to_string(port) +
                                 "\nresume: not attached (attach first)\n");
    EXPECT_EQ(result.exitCode, 1);
}

// The old form starts a waiting game with the breakpoint list alone, and sends nothing after it
// until the game ends. (It sent a resume behind the list: reaching a game that already ran, the
// resume released the first stop, and a start-up breakpoint missed a script's first call.) The
// test plays the engine's part of the link by hand.
TEST(DebugCommandLine, TheOldFormStartsTheGameWithTheListAlone) {
    // Listening before the client starts, so its first connection attempt finds the port open.
    LoopbackListener server;
    ScratchDir folder;
    const int child = StartProgram("tools/debug_client/kestle-debug", folder.Path(),
                                   {std::to_string(server.Port()), "10", "tick"}, {});
    ASSERT_GT(child, 0);
    LoopbackPeer debugger = server.Accept(10000 * static_cast<int>(kSanitizerSlowdown));
    ASSERT_GE(debugger.Fd(), 0);
    // The length is given because the text's closing zero is sent too: 17 characters and the zero
    // make 18. Built from the literal alone, the string would end before it.
    debugger.Send(std::string("VT:Vorsil-Connect\0", 18));
    // Only the login's size is checked, but its bytes must be read here, or they would be taken
    // for the next request.
    EXPECT_EQ(debugger.Receive(16).size(), 16u) << "the login";
    Le reply;
    reply.U32(0x4B53544C).U32(0x5245504C).U32(16);
    debugger.Send(std::string(reply.Get().begin(), reply.Get().end()));
    // No payload, so the request is just its 16-byte header.
    const std::vector<uint8_t> gameData = RequestOf(2);
    EXPECT_EQ(debugger.Receive(16), std::string(gameData.begin(), gameData.end())) << "the game data asked for";
    // Game data naming the script tick, whose code is at 0x1000.
    Le data;
    // The length counts the whole message: 12 for the first three words, 4 for the next, 16 for
    // the two addresses and 9 for the name (a 4-byte length, "tick" and its zero), 41 in all.
    // Another name changes the 9.
    data.U32(kMagic).U32(12 + 4 + 16 + 9).U32(2).U32(7).U64(0x1000).U64(0x1000).Text("tick");
    debugger.Send(std::string(data.Get().begin(), data.Get().end()));
    // One breakpoint, at the address the game data gave for tick. The payload is 4 + 8 + 4 + 4 =
    // 20 bytes, so the request is 36 long.
    const std::vector<uint8_t> list = RequestOf(9, Le().U32(1).U64(0x1000).U32(1).U32(0));
    EXPECT_EQ(debugger.Receive(list.size()), std::string(list.begin(), list.end())) << "the breakpoint list";
    // The game's side ends as an ended game's does, and the client leaves on that: whatever it
    // sent after the list comes before the end.
    shutdown(debugger.Fd(), SHUT_WR);
    // Only the sending side was shut down, so this socket can still receive whatever the client
    // sends before it closes.
    EXPECT_TRUE(debugger.ClosedByPeer(10000 * static_cast<int>(kSanitizerSlowdown))) << "nothing after the list";
    debugger.Close();
    int status = 0;
    // The deadline is a point in time, unlike the durations given to Accept and ClosedByPeer. It
    // must hold before `status` means anything.
    ASSERT_TRUE(WaitForChild(child, MonotonicMilliseconds() + 10000 * kSanitizerSlowdown, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << folder.Read("stderr.txt");
    // Read once the client has ended, so the file is complete.
    EXPECT_EQ(folder.Read("stdout.txt"), "kestle-debug: attached to 127.0.0.1:" + std::to_string(server.Port()) +
                                             "\nkestle-debug: the game closed the connection\n");
}

} // namespace
