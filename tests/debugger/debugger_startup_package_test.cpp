#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "debug_client/debug_client.h"
#include "debug_client/debug_session.h"
#include "debugger/debugged_game.h"
#include "support/loopback_net.h"
#include "support/play_package.h"

namespace {

// A game built with debugging on its own port, whose one instance says it ran and ends the game.
std::string WaitingGame(int32_t port) {
    return "gen8 {\n name \"Debugged\"\n debug_disabled 0\n debugger_port " + std::to_string(port) +
           "\n rooms 0\n}\n"
           "code vtl_Object_obj_run_Create_0 {\n    push.s \"the game runs\"\n    conv.s.v\n"
           "    call show_debug_message 1\n    popz.v\n    call game_end 0\n    popz.v\n    exit\n}\n"
           "object obj_run {\n    event 0 0 vtl_Object_obj_run_Create_0\n}\n"
           "room \"rm_only\" {\n    size 64 64\n    instance 0 0 0 100001\n}\n";
}

PlayRun DebuggedRun(int32_t port, bool wait) {
    PlayRun run;
    run.source = "tests/debugger/debugged.kpk";
    run.sourceText = WaitingGame(port);
    run.arguments = {"-headless"};
    run.environment = {std::string("KESTLE_DEBUGGER_WAIT=") + (wait ? "1" : "0")};
    run.timeoutSeconds = 60;
    return run;
}

int32_t FreeTcpPort() {
    LoopbackListener probe;
    return probe.Port();
}

// The game's server listens on the port its package names, or, where another process took that
// port after the test probed it, on one of the next few (the server's own fallback).
bool ListensOnItsPort(int32_t listening, int32_t port) { return listening >= port && listening < port + 5; }

// The game waits for its debugger after its scripts are prepared and runs none of its events
// until the debugger's breakpoint list has arrived; the debugger stays attached until the game
// ends and closes the connection.
TEST(DebuggerStartup, TheGameWaitsForTheBreakpointList) {
    const int32_t port = FreeTcpPort();
    PlayedPackage game(DebuggedRun(port, true));
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.WaitForOutput("Waiting for debugger to connect...\n")) << game.Output();
    const int32_t listening = DebuggerListeningPort(game.Output());
    EXPECT_TRUE(ListensOnItsPort(listening, port)) << game.Output();

    debugclient::DebugClient debugger;
    std::string error;
    ASSERT_TRUE(debugger.Attach(listening, 10000, &error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(game.Output().find("the game runs"), std::string::npos) << "ran before the breakpoint list came";

    std::vector<uint8_t> none;
    debugclient::PutU32(none, 0);
    ASSERT_TRUE(debugger.Send(9, none));
    EXPECT_TRUE(game.WaitForOutput("the game runs")) << game.Output();
    EXPECT_TRUE(debugger.WaitForClose(30000)) << "the game ended and its server closed";
    EXPECT_EQ(game.Wait(), 0) << game.Output();
    const std::string output = game.Output();
    EXPECT_NE(output.find("Debugger connected\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("...Waiting for debugger to connect...\n"), std::string::npos)
        << "the game runs once the list came, unpaused";
}

// A quit signal ends the wait for a debugger that never comes, as it ends a running game: the
// run ends with the quit's exit status and none of the game's code runs. (Before, the wait went
// on: only SIGKILL ended it.)
TEST(DebuggerStartup, AQuitSignalEndsTheWaitForADebugger) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        PlayedPackage game(DebuggedRun(FreeTcpPort(), true));
        ASSERT_TRUE(game.Started());
        ASSERT_TRUE(game.WaitForOutput("Waiting for debugger to connect...\n")) << game.Output();
        game.Signal(signal);
        EXPECT_EQ(game.Wait(), 0) << game.Output();
        EXPECT_EQ(game.Output().find("the game runs"), std::string::npos) << game.Output();
    }
}

// Told not to wait, the game opens its server and runs at once.
TEST(DebuggerStartup, KestleDebuggerWaitZeroRunsAtOnce) {
    const int32_t port = FreeTcpPort();
    std::string output;
    EXPECT_EQ(PlayPackage(DebuggedRun(port, false), &output), 0) << output;
    EXPECT_TRUE(ListensOnItsPort(DebuggerListeningPort(output), port)) << output;
    EXPECT_NE(output.find("the game runs"), std::string::npos) << output;
    EXPECT_EQ(output.find("Waiting for debugger"), std::string::npos) << output;
}

// Where the game stopped, and the value of global.calls there.
struct StopSeen {
    std::string where;
    std::string caller;
    double calls = -1;
};

::testing::AssertionResult WaitForStop(debugclient::DebugSession& debugger, StopSeen* seen) {
    debugclient::GameDetails details;
    std::string error;
    if (!debugger.WaitForStop(30000, &details, &error)) return ::testing::AssertionFailure() << error;
    if (!details.inCode) return ::testing::AssertionFailure() << "paused between frames";
    seen->where = debugger.Where(details.current.address, details.current.pc);
    if (!details.callers.empty()) seen->caller = debugger.Where(details.callers[0].address, details.callers[0].pc);
    std::vector<debugclient::WireValue> values;
    if (!debugger.Evaluate({{"push.v global.calls\nret.v\n", {}, false}}, &values, &error)) {
        return ::testing::AssertionFailure() << error;
    }
    if ((values[0].kind & 0x0FFFFFFF) == 0) seen->calls = values[0].number;
    return ::testing::AssertionSuccess();
}

size_t Position(const std::string& output, const std::string& text) {
    const size_t at = output.find(text);
    EXPECT_NE(at, std::string::npos) << "no \"" << text << "\" in:\n" << output;
    return at;
}

// The global code is the game's code too: it runs after the debugger logged in and sent its
// breakpoints, so that a breakpoint in it stops there. (It ran before the wait began.)
TEST(DebuggerStartup, TheGlobalCodeRunsAfterTheLoginAndStopsAtItsBreakpoint) {
    DebuggedGame session;
    ASSERT_TRUE(session.Start("tests/debugger/stepped.kpk", SteppedGame, 90));
    PlayedPackage& game = session.Game();
    ASSERT_TRUE(game.WaitForOutput("Waiting for debugger to connect...\n")) << game.Output();
    EXPECT_EQ(game.Output().find("global code runs"), std::string::npos) << "the global code ran before the wait";

    debugclient::DebugSession debugger;
    std::string error;
    ASSERT_TRUE(debugger.Attach("127.0.0.1", session.Port(), 10000, &error)) << error;
    const debugclient::CodeEntry* init = debugger.Map().Find("init");
    ASSERT_NE(init, nullptr) << "the global script's code is in the game data";
    ASSERT_TRUE(debugger.Break(init->address, true, &error)) << error;
    ASSERT_TRUE(debugger.Run(&error)) << error;
    StopSeen stop;
    ASSERT_TRUE(WaitForStop(debugger, &stop)) << game.Output();
    EXPECT_EQ(stop.where, "vtl_GlobalScript_init at 0 (line 1)");
    EXPECT_EQ(game.Output().find("global code runs"), std::string::npos) << "stopped before its first line ran";

    ASSERT_TRUE(debugger.Run(&error)) << error;
    ASSERT_TRUE(game.WaitForOutput("global code runs")) << game.Output();
    debugger.Disconnect();
    EXPECT_EQ(game.Wait(), 0) << game.Output();
    const std::string output = game.Output();
    const size_t waiting = Position(output, "Waiting for debugger to connect...\n");
    const size_t connected = Position(output, "Debugger connected\n");
    const size_t ran = Position(output, "global code runs");
    EXPECT_LT(waiting, connected);
    EXPECT_LT(connected, ran);
}

// A breakpoint of the start-up list stops at the script's first call, in the first frame. (The
// test debugger sent a resume behind the list; arriving once the game ran, it released that first
// stop, and the game stopped only at the second frame's call.)
TEST(DebuggerStartup, AStartupBreakpointStopsAtAScriptsFirstCall) {
    DebuggedGame session;
    ASSERT_TRUE(session.Start("tests/debugger/stepped.kpk", SteppedGame, 90));
    debugclient::DebugSession debugger;
    std::string error;
    ASSERT_TRUE(debugger.Attach("127.0.0.1", session.Port(), 10000, &error)) << error;
    const debugclient::CodeEntry* tick = debugger.Map().Find("tick");
    ASSERT_NE(tick, nullptr);
    ASSERT_TRUE(debugger.Break(tick->address, true, &error)) << error;
    ASSERT_TRUE(debugger.Run(&error)) << error;
    StopSeen stop;
    ASSERT_TRUE(WaitForStop(debugger, &stop)) << session.Game().Output();
    EXPECT_EQ(stop.where, "vtl_Script_tick at 0 (line 1)");
    EXPECT_EQ(stop.caller, "vtl_Object_obj_player_Step_0 at 8 (line 1)");
    EXPECT_EQ(stop.calls, 0.0) << "the first call";
    ASSERT_TRUE(debugger.Run(&error)) << error;
    ASSERT_TRUE(WaitForStop(debugger, &stop)) << session.Game().Output();
    EXPECT_EQ(stop.calls, 1.0) << "the second";
    debugger.Disconnect();
    EXPECT_EQ(session.Game().Wait(), 0) << session.Game().Output();
}

} // namespace
