#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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
// breakpoints, so that a breakpoint on its first line stops there before that line ran, whether
// or not the package also names it as a script. (The game data left out the global code that was
// no script: it listed the code entries made so far, and gave it no address.)
TEST(DebuggerStartup, TheGlobalCodeRunsAfterTheLoginAndStopsAtItsBreakpoint) {
    const struct {
        const char* what;
        std::string (*game)(int32_t port);
    } cases[] = {
        {"named as a script too", SteppedGame},
        {"in the global code's list alone", SteppedGameGlobalCodeAlone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DebuggedGame session;
        ASSERT_TRUE(session.Start("tests/debugger/stepped.kpk", c.game, 90));
        PlayedPackage& game = session.Game();
        ASSERT_TRUE(game.WaitForOutput("Waiting for debugger to connect...\n")) << game.Output();
        EXPECT_EQ(game.Output().find("global code runs"), std::string::npos) << "the global code ran before the wait";

        debugclient::DebugSession debugger;
        std::string error;
        ASSERT_TRUE(debugger.Attach("127.0.0.1", session.Port(), 10000, &error)) << error;
        const debugclient::CodeEntry* init = debugger.Map().Find("vtl_GlobalScript_init");
        ASSERT_NE(init, nullptr) << "the global code is in the game data, with its address";
        uint32_t firstLine = 0;
        ASSERT_TRUE(debugger.Map().OffsetOfLine(*init, 1, &firstLine));
        ASSERT_TRUE(debugger.Break(init->address + firstLine, true, &error)) << error;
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
}

// A breakpoint of the start-up list stops at the script's first call, in the first frame.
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

// The paused word of the status reply (command 1), asked until it says paused.
::testing::AssertionResult WaitForPausedStatus(debugclient::DebugClient& link) {
    std::vector<uint8_t> request;
    debugclient::PutU32(request, 5); // the echo word
    debugclient::PutU32(request, 0); // profile capture off, frame-rate limiting on
    for (int asked = 0; asked < 3000; ++asked) {
        std::vector<uint8_t> reply;
        if (!link.Send(1, request) || !link.ReadReply(&reply, 10000)) return ::testing::AssertionFailure() << "no status";
        if (debugclient::GetU32(reply, 8) != 1 || debugclient::GetU32(reply, 16) != 5) {
            return ::testing::AssertionFailure() << "not the status reply";
        }
        if (debugclient::GetU32(reply, 12) == 1) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::testing::AssertionFailure() << "the status never said paused";
}

// A development environment sends its start-up breakpoint list and then a resume (command 4).
// The list starts the waiting game; the resume, sent while the game ran, releases no stop the
// debugger has not been shown: a breakpoint on line 2 of a script that each step calls stops in
// the first frame's call, however the resume travels. (It released that first stop, so the game
// stopped only in the second frame's call.) Once a reply (the details, or the status) has shown
// the stop, a resume releases it.
TEST(DebuggerStartup, AStartupListFollowedByAResumeStopsAtTheFirstCall) {
    enum class Resume { BehindTheList, InTheListsWrite, OnceTheGameRuns };
    const struct {
        const char* what;
        Resume resume;
        bool shownByStatus;
    } cases[] = {
        {"the resume right behind the list", Resume::BehindTheList, false},
        {"the list and the resume in one write", Resume::InTheListsWrite, false},
        {"the resume once the global code ran", Resume::OnceTheGameRuns, false},
        {"the resume once the global code ran, the stop shown by the status", Resume::OnceTheGameRuns, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DebuggedGame session;
        ASSERT_TRUE(session.Start("tests/debugger/stepped.kpk", SteppedGameGlobalCodeAlone, 90));
        PlayedPackage& game = session.Game();
        debugclient::DebugSession debugger;
        std::string error;
        ASSERT_TRUE(debugger.Attach("127.0.0.1", session.Port(), 10000, &error)) << error;
        const debugclient::CodeEntry* tick = debugger.Map().Find("tick");
        ASSERT_NE(tick, nullptr);
        uint32_t secondLine = 0;
        ASSERT_TRUE(debugger.Map().OffsetOfLine(*tick, 2, &secondLine));
        const std::vector<uint8_t> list = debugclient::OneBreakpoint(tick->address + secondLine, true);
        debugclient::DebugClient& link = debugger.Client();
        if (c.resume == Resume::InTheListsWrite) {
            std::vector<uint8_t> both = debugclient::DebugClient::Request(9, list);
            const std::vector<uint8_t> resume = debugclient::DebugClient::Request(4);
            both.insert(both.end(), resume.begin(), resume.end());
            ASSERT_TRUE(link.SendRaw(both));
        } else {
            ASSERT_TRUE(link.Send(9, list));
            if (c.resume == Resume::OnceTheGameRuns) {
                ASSERT_TRUE(game.WaitForOutput("global code runs")) << game.Output();
            }
            ASSERT_TRUE(link.Send(4));
        }
        StopSeen stop;
        if (c.shownByStatus) {
            // (The watch that reads the count shows the debugger nothing of the stop.)
            ASSERT_TRUE(WaitForPausedStatus(link)) << game.Output();
            std::vector<debugclient::WireValue> calls;
            ASSERT_TRUE(debugger.Evaluate({{"push.v global.calls\nret.v\n", {}, false}}, &calls, &error)) << error;
            EXPECT_EQ(debugclient::ValueText(calls[0]), "1") << "the first frame's call";
        } else {
            ASSERT_TRUE(WaitForStop(debugger, &stop)) << game.Output();
            EXPECT_EQ(stop.where, "vtl_Script_tick at 24 (line 2)");
            EXPECT_EQ(stop.calls, 1.0) << "the first frame's call";
        }

        ASSERT_TRUE(link.Send(4));
        ASSERT_TRUE(WaitForStop(debugger, &stop)) << game.Output();
        EXPECT_EQ(stop.where, "vtl_Script_tick at 24 (line 2)");
        EXPECT_EQ(stop.calls, 2.0) << "the shown stop released, the next frame's call";
        debugger.Disconnect();
        EXPECT_EQ(game.Wait(), 0) << game.Output();
    }
}

} // namespace
