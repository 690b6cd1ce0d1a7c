#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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

// A game built with debugging, played as a process of its own on a loopback port that was free a
// moment before, which waits at start-up for its debugger; and the test debugger attached to it.
class DebuggedGame {
    // Before the debugger, which then leaves before the game is ended.
    std::unique_ptr<PlayedPackage> m_game;

public:
    // Plays the package whose text `sourceFor` gives for the port (`source` names it) and attaches.
    ::testing::AssertionResult Attach(const std::string& source, const std::function<std::string(int32_t)>& sourceFor,
                                      int timeoutSeconds) {
        int32_t port = 0;
        {
            LoopbackListener probe;
            port = probe.Port();
        }
        PlayRun run;
        run.source = source;
        run.sourceText = sourceFor(port);
        run.environment = {"KESTLE_DEBUGGER_WAIT=1"};
        run.timeoutSeconds = timeoutSeconds;
        m_game = std::make_unique<PlayedPackage>(run);
        if (!m_game->Started()) return ::testing::AssertionFailure() << source << " did not start";
        std::string error;
        if (!debugger.Attach(port, 10000, &error)) {
            return ::testing::AssertionFailure() << "attaching: " << error << "\n" << m_game->Output();
        }
        return ::testing::AssertionSuccess();
    }

    // Attaches, sends no breakpoints and resumes: the game runs until its output shows `text`.
    ::testing::AssertionResult AttachAndRun(const std::string& source,
                                            const std::function<std::string(int32_t)>& sourceFor, int timeoutSeconds,
                                            const std::string& text) {
        ::testing::AssertionResult attached = Attach(source, sourceFor, timeoutSeconds);
        if (!attached) return attached;
        if (!debugger.SendEmptyBreakpointsAndResume()) {
            return ::testing::AssertionFailure() << "resuming\n" << m_game->Output();
        }
        if (!m_game->WaitForOutput(text)) return ::testing::AssertionFailure() << "no \"" << text << "\"\n" << m_game->Output();
        return ::testing::AssertionSuccess();
    }

    PlayedPackage& Game() { return *m_game; }

    debugclient::DebugClient debugger;
};
