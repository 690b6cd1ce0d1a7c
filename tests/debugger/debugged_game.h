#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "debug_client/debug_client.h"
#include "support/loopback_net.h"
#include "support/play_package.h"

// The package header of a game built with debugging that listens for its debugger on `port`, in
// the older (1) or newer (2) package format, with no room order of its own.
inline std::string DebuggedGameHeader(const std::string& name, int32_t port, int format = 2) {
    return "gen8 {\n name \"" + name + "\"\n debug_disabled 0\n format " + std::to_string(format) +
           "\n debugger_port " + std::to_string(port) + "\n rooms 0\n}\n";
}

// The port a game's debugger server said it listens on ("[DbgServer]N" in its output), or 0. A
// port probed free may be taken again before the game binds it (by any process on the machine);
// the game then moves up to the next free one, and says which.
inline int32_t DebuggerListeningPort(const std::string& output) {
    const std::string listening = "[DbgServer]";
    const size_t at = output.find(listening);
    return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + listening.size());
}

// A game built with debugging, played as a process of its own on a loopback port that was free a
// moment before (or the next free one above it), which waits at start-up for its debugger; and the
// test debugger attached to it.
class DebuggedGame {
    // Before the debugger, which then leaves before the game is ended.
    std::unique_ptr<PlayedPackage> m_game;

    int32_t m_port = 0;

public:
    // Plays the package whose text `sourceFor` gives for the port (`source` names it), which then
    // waits for its debugger.
    ::testing::AssertionResult Start(const std::string& source, const std::function<std::string(int32_t)>& sourceFor,
                                     int timeoutSeconds) {
        {
            LoopbackListener probe;
            m_port = probe.Port();
        }
        PlayRun run;
        run.source = source;
        run.sourceText = sourceFor(m_port);
        run.environment = {"KESTLE_DEBUGGER_WAIT=1"};
        run.timeoutSeconds = timeoutSeconds;
        m_game = std::make_unique<PlayedPackage>(run);
        if (!m_game->Started()) return ::testing::AssertionFailure() << source << " did not start";
        if (!m_game->WaitForOutput("[DbgServer]")) {
            return ::testing::AssertionFailure() << source << " opened no debugger server\n" << m_game->Output();
        }
        m_port = DebuggerListeningPort(m_game->Output());
        if (m_port <= 0) return ::testing::AssertionFailure() << "the debugger server failed\n" << m_game->Output();
        return ::testing::AssertionSuccess();
    }

    // Starts the game and attaches.
    ::testing::AssertionResult Attach(const std::string& source, const std::function<std::string(int32_t)>& sourceFor,
                                      int timeoutSeconds) {
        ::testing::AssertionResult started = Start(source, sourceFor, timeoutSeconds);
        if (!started) return started;
        std::string error;
        if (!debugger.Attach(m_port, 10000, &error)) {
            return ::testing::AssertionFailure() << "attaching: " << error << "\n" << m_game->Output();
        }
        return ::testing::AssertionSuccess();
    }

    // Attaches and sends no breakpoints: the game runs until its output shows `text`.
    ::testing::AssertionResult AttachAndRun(const std::string& source,
                                            const std::function<std::string(int32_t)>& sourceFor, int timeoutSeconds,
                                            const std::string& text) {
        ::testing::AssertionResult attached = Attach(source, sourceFor, timeoutSeconds);
        if (!attached) return attached;
        if (!debugger.SendEmptyBreakpoints()) {
            return ::testing::AssertionFailure() << "starting\n" << m_game->Output();
        }
        if (!m_game->WaitForOutput(text)) return ::testing::AssertionFailure() << "no \"" << text << "\"\n" << m_game->Output();
        return ::testing::AssertionSuccess();
    }

    PlayedPackage& Game() { return *m_game; }
    int32_t Port() const { return m_port; }

    debugclient::DebugClient debugger;
};

// A game built with debugging whose code has source lines. Its global code sets global.calls to
// 0 and says so; each step its one instance (100001, obj_player) calls tick, which counts the
// call in global.calls and shows the count, and it ends the game once the count passes 3. The
// global code is also the script init, as a package may name its global scripts (two code entries
// of the game then share its bytecode); `SteppedGameGlobalCodeAlone` names it only in the
// global code's list.
//   init  line 1: 0 4 8       line 2: 16 24 28 36
//   tick  line 1: 0 8 12 16   line 2: 24 32 40
//   Step  line 1: 0 8         line 2: 12 20 24 28 32 40, exit at 44
inline std::string SteppedGameSource(int32_t port, bool globalCodeIsAScript) {
    return DebuggedGameHeader("Stepped", port) +
           "code vtl_GlobalScript_init {\n .pos 0\n push.i.e 0\n conv.i.v\n pop.v.v global.calls\n"
           " .pos 18\n push.s \"global code runs\"\n conv.s.v\n call show_debug_message 1\n popz.v\n}\n"
           "code vtl_Script_tick {\n .pos 0\n push.v global.calls\n push.i.e 1\n add.i.v\n pop.v.v global.calls\n"
           " .pos 19\n push.v global.calls\n call show_debug_message 1\n popz.v\n}\n"
           "scripts {\n tick vtl_Script_tick\n" +
           std::string(globalCodeIsAScript ? " init vtl_GlobalScript_init\n" : "") + "}\n"
           "glob {\n vtl_GlobalScript_init\n}\n"
           "code vtl_Object_obj_player_Step_0 {\n .pos 0\n call tick 0\n popz.v\n"
           " .pos 8\n push.v global.calls\n push.i.e 3\n set.i.v gt\n bf done\n call game_end 0\n popz.v\n"
           "done:\n exit\n}\n"
           "object obj_player {\n event 3 0 vtl_Object_obj_player_Step_0\n}\n"
           "room \"rm_only\" {\n size 64 64\n speed 60\n instance 0 0 0 100001\n}\n"
           "debug {\n"
           " source vtl_GlobalScript_init \"global.calls = 0;\\nshow_debug_message(\\\"global code runs\\\");\\n\"\n"
           " source vtl_Script_tick \"global.calls += 1;\\nshow_debug_message(global.calls);\\n\"\n"
           " source vtl_Object_obj_player_Step_0 \"tick();\\nif (global.calls > 3) game_end();\\n\"\n"
           "}\n";
}

inline std::string SteppedGame(int32_t port) { return SteppedGameSource(port, true); }
inline std::string SteppedGameGlobalCodeAlone(int32_t port) { return SteppedGameSource(port, false); }
