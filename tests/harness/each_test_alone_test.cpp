#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
// what a test leaves running ends with it. The limit leaves the quick tests room on a loaded machine.
TEST(EachTestAlone, ACrashOrAHangFailsOnlyItsTestAndNothingOutlivesATest) {
    TempDirectory folder;
    const std::string pidFile = folder.File("left-running.pid");
    const auto start = std::chrono::steady_clock::now();
    const std::string alone =
        RunFixture("--each-test-alone=4", "KESTLE_FIXTURE_FAULTS=1 KESTLE_TEST_TIMEOUT=5 "
                                          "KESTLE_FIXTURE_PID_FILE=" +
                                              pidFile);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(Has(alone, "[ ALONE ] 7 tests, each alone in its own process: 3 passed, 4 failed")) << alone;
    EXPECT_TRUE(Has(alone, "[ ALONE FAILED ] Fixture.Crashes (signal 6, Aborted)")) << alone;
    EXPECT_TRUE(Has(alone, "[ ALONE FAILED ] Fixture.NeverEnds (stopped after 5 s)")) << alone;
    EXPECT_FALSE(Has(alone, "[ ALONE FAILED ] Fixture.SetsWhatTheNextTestNeeds")) << alone;
    EXPECT_FALSE(Has(alone, "[ ALONE FAILED ] Fixture.LeavesAProcessRunning")) << alone;
    EXPECT_TRUE(Has(alone, "exit 1")) << alone;
    EXPECT_GE(took, std::chrono::seconds(5));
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

// The "start" lines of a fixture log (KESTLE_FIXTURE_LOG), in order.
std::vector<std::string> Starts(const std::string& log) {
    std::vector<std::string> starts;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("start ", 0) == 0) starts.push_back(line.substr(6));
    return starts;
}

// Given the log of an earlier run in one process, the tests start longest first, the ones it does
// not time (new ones) ahead of all; a log that cannot be read leaves registration order.
TEST(EachTestAlone, StartsTheLongestTestsOfAnEarlierRunFirst) {
    TempDirectory folder;
    std::ofstream(folder.File("in-order.log"))
        << "[==========] Running 7 tests from 1 test suite.\n"
           "[       OK ] Fixture.SetsWhatTheNextTestNeeds (5 ms)\n"
           "[  FAILED  ] Fixture.NeedsWhatTheTestBeforeItSet (40 ms)\n"
           "[  SKIPPED ] Fixture.SkipsItself (900 ms)\n"
           "[  SKIPPED ] Fixture.Crashes (300 ms)\n"
           "[  SKIPPED ] Fixture.NeverEnds (1 ms)\n"
           "[       OK ] Fixture.LeavesAProcessRunning (70 ms)\n"
           "[----------] 7 tests from Fixture (1316 ms total)\n"
           "[  FAILED  ] Fixture.NeedsWhatTheTestBeforeItSet\n";
    const struct {
        const char* times;
        std::vector<std::string> starts;
    } cases[] = {
        {"in-order.log",
         {"Fixture.EndsTheProcessBeforeItsChecks", "Fixture.SkipsItself", "Fixture.Crashes",
          "Fixture.LeavesAProcessRunning", "Fixture.NeedsWhatTheTestBeforeItSet",
          "Fixture.SetsWhatTheNextTestNeeds", "Fixture.NeverEnds"}},
        {"missing.log",
         {"Fixture.SetsWhatTheNextTestNeeds", "Fixture.NeedsWhatTheTestBeforeItSet",
          "Fixture.EndsTheProcessBeforeItsChecks", "Fixture.SkipsItself", "Fixture.Crashes",
          "Fixture.NeverEnds", "Fixture.LeavesAProcessRunning"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.times);
        const std::string log = folder.File(std::string(c.times) + ".starts");
        const std::string alone = RunFixture(
            "--each-test-alone=1", "KESTLE_ALONE_TIMES=" + folder.File(c.times) + " KESTLE_FIXTURE_LOG=" + log);
        EXPECT_TRUE(Has(alone, "[ ALONE ] 7 tests, each alone in its own process: 5 passed, 2 failed")) << alone;
        EXPECT_EQ(Starts(ReadFileText(log)), c.starts) << alone;
    }
}

// Suites that share slots through a FIFO of tokens (KESTLE_ALONE_TOKENS) run no more tests at once
// between them than it holds, whatever each may run alone, and give every token back.
TEST(EachTestAlone, SuitesSharingSlotsRunNoMoreTestsAtOnceThanTheTokens) {
    TempDirectory folder;
    const std::string fifo = folder.File("tokens");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open by this test, so that the tokens stay between the suites.
    const int tokens = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(tokens, 0);
    ASSERT_EQ(write(tokens, "+", 1), 1);
    const std::string log = folder.File("starts-and-ends");
    const std::string fixture = "env KESTLE_ALONE_TOKENS=" + fifo + " KESTLE_FIXTURE_LOG=" + log + " " +
                                BinaryPath("tests/kestle_alone_fixture") + " --each-test-alone=3";
    const std::string both = RunTool("(" + fixture + " > " + folder.File("first.out") + " 2>&1 & " + fixture + " > " +
                                     folder.File("second.out") + " 2>&1; wait) ; echo done");
    ASSERT_TRUE(Has(both, "done")) << both;
    for (const char* out : {"first.out", "second.out"}) {
        const std::string output = ReadFileText(folder.File(out));
        EXPECT_TRUE(Has(output, "[ ALONE ] 7 tests, each alone in its own process: 5 passed, 2 failed")) << output;
    }
    // One token: every test ends before the next one starts, in either suite (the test that ends
    // its process early writes no end line: its process is gone before the next test starts).
    std::istringstream lines(ReadFileText(log));
    std::string line, running;
    int starts = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("start ", 0) == 0) {
            EXPECT_EQ(running, "") << line << " while " << running << " runs";
            running = line.substr(6);
            if (running == "Fixture.EndsTheProcessBeforeItsChecks") running.clear();
            ++starts;
        } else if (line.rfind("end ", 0) == 0) {
            EXPECT_EQ(line.substr(4), running);
            running.clear();
        }
    }
    EXPECT_EQ(starts, 14);
    char back[4];
    EXPECT_EQ(read(tokens, back, sizeof back), 1);
    close(tokens);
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
