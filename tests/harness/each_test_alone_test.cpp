#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/external_tools.h"
#include "support/temp_directory.h"
#include "support/package_fixture.h"

namespace {

// The fixture suite's output and exit code, with the arguments and environment variables given.
std::string RunFixture(const std::string& arguments, const std::string& environment = "") {
    return RunTool("env " + environment + " " + BinaryPath("tests/kestle_alone_fixture") + " " + arguments +
                   " 2>&1; echo \"exit $?\"");
}

bool Has(const std::string& output, const std::string& line) {
    return output.find(line) != std::string::npos;
}

// Whether the process is still there (a zombie that nobody has reaped yet is not).
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// In one process the test that needs an earlier one passes; each alone, it fails, and so does the
// one that ended the process before its checks, though it ended with 0.
TEST(EachTestAlone, FailsTheTestsThatOnlyPassAfterAnotherOrEndTheProcessEarly) {
    const std::string together =
        RunFixture("--gtest_filter=Fixture.SetsWhatTheNextTestNeeds:Fixture.NeedsWhatTheTestBeforeItSet");
    EXPECT_TRUE(Has(together, "[  PASSED  ] 2 tests.")) << together;
    EXPECT_TRUE(Has(together, "exit 0")) << together;

    for (const char* jobs : {"--each-test-alone", "--each-test-alone=3"}) {
        SCOPED_TRACE(jobs);
        const std::string alone = RunFixture(jobs);
        EXPECT_TRUE(Has(alone, "[ ALONE ] 7 tests, each alone in its own process: 5 passed, 2 failed"))
            << alone;
        EXPECT_TRUE(Has(alone, "[ ALONE FAILED ] Fixture.NeedsWhatTheTestBeforeItSet (exit code 1)"))
            << alone;
        EXPECT_TRUE(Has(alone, "[ ALONE FAILED ] Fixture.EndsTheProcessBeforeItsChecks (exit code 0)"))
            << alone;
        EXPECT_FALSE(Has(alone, "[ ALONE FAILED ] Fixture.SetsWhatTheNextTestNeeds")) << alone;
        EXPECT_FALSE(Has(alone, "[ ALONE FAILED ] Fixture.SkipsItself")) << alone;
        EXPECT_FALSE(Has(alone, "a disabled test ran")) << alone;
        EXPECT_TRUE(Has(alone, "exit 1")) << alone;
    }
}

// A crash and a hang fail only their own test, by name; the hang is stopped at the time limit, and
// what a test leaves running ends with it.
TEST(EachTestAlone, ACrashOrAHangFailsOnlyItsTestAndNothingOutlivesATest) {
    TempDirectory folder;
    const std::string pidFile = folder.File("left-running.pid");
    const auto start = std::chrono::steady_clock::now();
    const std::string alone =
        RunFixture("--each-test-alone=4", "KESTLE_FIXTURE_FAULTS=1 KESTLE_TEST_TIMEOUT=2 "
                                          "KESTLE_FIXTURE_PID_FILE=" +
                                              pidFile);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(Has(alone, "[ ALONE ] 7 tests, each alone in its own process: 3 passed, 4 failed")) << alone;
    EXPECT_TRUE(Has(alone, "[ ALONE FAILED ] Fixture.Crashes (signal 6, Aborted)")) << alone;
    EXPECT_TRUE(Has(alone, "[ ALONE FAILED ] Fixture.NeverEnds (stopped after 2 s)")) << alone;
    EXPECT_FALSE(Has(alone, "[ ALONE FAILED ] Fixture.SetsWhatTheNextTestNeeds")) << alone;
    EXPECT_FALSE(Has(alone, "[ ALONE FAILED ] Fixture.LeavesAProcessRunning")) << alone;
    EXPECT_TRUE(Has(alone, "exit 1")) << alone;
    EXPECT_GE(took, std::chrono::seconds(2));
    EXPECT_LT(took, std::chrono::seconds(60));

    pid_t leftRunning = 0;
    std::ifstream(pidFile) >> leftRunning;
    ASSERT_GT(leftRunning, 0) << alone;
    // Reparented once its test ended, it may take a moment to be reaped.
    for (int i = 0; i < 200 && Alive(leftRunning); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(Alive(leftRunning));
    if (Alive(leftRunning)) kill(leftRunning, SIGKILL);
}

// Forking beside a running thread or a living GL context is not sound: the runner refuses before
// any test.
TEST(EachTestAlone, RefusesWhenAThreadRunsOrAGlContextLives) {
    const std::string thread = RunFixture("--each-test-alone=2", "KESTLE_FIXTURE_THREAD=1");
    EXPECT_TRUE(Has(thread, "the process has 2 threads before any test; it cannot fork")) << thread;
    EXPECT_FALSE(Has(thread, "[ ALONE ]")) << thread;
    EXPECT_TRUE(Has(thread, "exit 1")) << thread;

    const std::string context =
        RunFixture("--each-test-alone=2", "KESTLE_FIXTURE_GL=1 SDL_VIDEODRIVER=offscreen");
    EXPECT_TRUE(Has(context, "is loaded before any test; it cannot fork")) << context;
    EXPECT_FALSE(Has(context, "[ ALONE ]")) << context;
    EXPECT_TRUE(Has(context, "exit 1")) << context;
}

} // namespace
