#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/run/run_state.h"
#include "game/frame/process_messages.h"
#include "packbuilder/source.h"
#include "platform/window/quit_signals.h"
#include "support/child_process.h"
#include "support/package_fixture.h"
#include "support/program_run.h"

namespace quit_signals {

// Prints "started", then "game end" from its Game End event. The step event's code comes from
// the case.
std::string Source(const std::string& stepCode, const std::string& globalCode) {
    return "gen8 {\n name \"QuitSignals\"\n rooms 0\n game_speed 60\n}\n"
           "code vtl_GlobalScript_start {\n" +
           globalCode +
           " exit\n}\n"
           "glob {\n vtl_GlobalScript_start\n}\n"
           "code vtl_Object_obj_game_Create_0 {\n push.s \"started\"\n conv.s.v\n call show_debug_message 1\n popz.v\n"
           " exit\n}\n"
           "code vtl_Object_obj_game_Step_0 {\n" +
           stepCode +
           " exit\n}\n"
           "code vtl_Object_obj_game_Other_3 {\n push.s \"game end\"\n conv.s.v\n call show_debug_message 1\n"
           " popz.v\n exit\n}\n"
           "object obj_game {\n event 0 0 vtl_Object_obj_game_Create_0\n event 3 0 vtl_Object_obj_game_Step_0\n"
           " event 7 3 vtl_Object_obj_game_Other_3\n}\n"
           "room \"rm_game\" {\n size 64 64\n speed 60\n instance 0 0 0 100001\n}\n";
}

// "looping" once, then a loop that never ends.
const char kEndlessLoop[] = " push.s \"looping\"\n conv.s.v\n call show_debug_message 1\n popz.v\n"
                            "again:\n push.i.e 1\n conv.i.v\n popz.v\n b again\n";

// The run of `kestle -game PACKAGE`, its standard output gathered in the folder.
class StartedGame {
public:
    StartedGame(const ScratchDir& folder, const std::string& package)
        : m_outputPath(folder.Path() + "/stdout.txt"), m_child(StartKestle(folder.Path(), {"-game", package}, {})) {}
    ~StartedGame() {
        if (m_child <= 0) return;
        kill(m_child, SIGKILL);
        waitpid(m_child, nullptr, 0);
    }
    StartedGame(const StartedGame&) = delete;
    StartedGame& operator=(const StartedGame&) = delete;

    bool Started() const { return m_child > 0; }

    // Whether the output holds the text within the time; false when the program ended first.
    bool WaitForOutput(const std::string& text, long long milliseconds) {
        const long long deadline = MonotonicMilliseconds() + milliseconds * kSanitizerSlowdown;
        while (MonotonicMilliseconds() < deadline) {
            if (Output().find(text) != std::string::npos) return true;
            if (waitpid(m_child, &m_status, WNOHANG) == m_child) {
                m_child = -1;
                return Output().find(text) != std::string::npos;
            }
            usleep(10'000);
        }
        return false;
    }

    // The exit status once the program ended within the time; -1 when it did not end, or ended
    // by a signal (-2).
    int WaitForExit(long long milliseconds) {
        if (m_child <= 0) return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -2;
        const long long deadline = MonotonicMilliseconds() + milliseconds * kSanitizerSlowdown;
        while (MonotonicMilliseconds() < deadline) {
            if (waitpid(m_child, &m_status, WNOHANG) == m_child) {
                m_child = -1;
                return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -2;
            }
            usleep(10'000);
        }
        return -1;
    }

    void Signal(int number) const {
        if (m_child > 0) kill(m_child, number);
    }

    std::string Output() const {
        FILE* file = std::fopen(m_outputPath.c_str(), "rb");
        if (file == nullptr) return "";
        std::string text;
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
        std::fclose(file);
        return text;
    }

private:
    std::string m_outputPath;
    pid_t m_child = -1;
    int m_status = 0;
};

// SIGTERM and SIGINT end the program as a quit from the window does, with its exit status, also
// while a script runs an endless loop: between frames the quit ends the main loop and the Game
// End events run; a script still running a second after the signal is cut short there, without
// them. (Before, the signals went to SDL's quit event, which nothing acted on while a script ran:
// the program never ended.)
TEST(QuitSignals, EndTheProgramBetweenFramesAndInsideEndlessScripts) {
    struct Case {
        const char* name;
        int signal;
        std::string stepCode;
        std::string globalCode;
        const char* waitFor; // the output that says the program is where the case wants it
        bool gameEndRuns;
    };
    const Case cases[] = {
        {"idle frames, SIGTERM", SIGTERM, "", "", "started", true},
        {"idle frames, SIGINT", SIGINT, "", "", "started", true},
        {"an endless step event, SIGTERM", SIGTERM, kEndlessLoop, "", "looping", false},
        {"an endless step event, SIGINT", SIGINT, kEndlessLoop, "", "looping", false},
        {"an endless global script before the first room, SIGTERM", SIGTERM, "", kEndlessLoop, "looping", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir folder;
        packbuilder::BuildResult built = packbuilder::BuildFromSource(Source(c.stepCode, c.globalCode));
        ASSERT_TRUE(built.Ok()) << built.error;
        const std::string package = folder.Write("game.win", std::string(built.bytes.begin(), built.bytes.end()));
        StartedGame run(folder, package);
        ASSERT_TRUE(run.Started());
        // The limits only guard waits that the program's output or its end finish: a loaded
        // machine may take many seconds to start a program or to end it.
        ASSERT_TRUE(run.WaitForOutput(c.waitFor, 120'000)) << run.Output();
        // Some frames (or branches) after it, so that the signal finds the program settled there.
        usleep(200'000);
        run.Signal(c.signal);
        EXPECT_EQ(run.WaitForExit(120'000), 0) << "a quit's exit status\n" << run.Output();
        EXPECT_EQ(run.Output().find("game end") != std::string::npos, c.gameEndRuns) << run.Output();
    }
}

// A frame held by a stuck script that a quit signal found is given a second to finish; a second
// signal ends the run at once with the run's exit status, the grace not waited out. (In a child,
// whose pump is the one the stuck script calls.)
TEST(QuitSignals, ASecondSignalEndsAHeldFrameAtOnce) {
    std::string output;
    const int code = RunInChildProcessWithOutput(
        [] {
            ProcessMessages_SetMainThread();
            QuitSignals_Forget();
            if (!QuitSignals_Install()) std::exit(10);
            g_Run.ExitCode = 7;
            raise(SIGTERM);
            const auto first = std::chrono::steady_clock::now();
            ProcessMessages_Held();
            ProcessMessages_Held(); // the held frame goes on
            // Well inside the grace, so that only the second signal can end the run below.
            if (std::chrono::steady_clock::now() - first > std::chrono::milliseconds(500)) std::exit(11);
            raise(SIGINT);
            ProcessMessages_Held();
            std::exit(12); // the second signal did not end the run
        },
        &output);
    EXPECT_EQ(code, 7) << output;
}

} // namespace quit_signals
