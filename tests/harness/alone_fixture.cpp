// A suite binary for the tests of each-test-alone (support/each_test_alone.h), with the suites'
// own main: of its tests, one passes only after another has run in the same process, one ends the
// process early with 0, one skips itself and one is disabled. With KESTLE_FIXTURE_FAULTS=1 in the
// environment three more do what only a process of their own survives: one crashes, one never
// ends, and one leaves a process of its own running (its id in the file KESTLE_FIXTURE_PID_FILE);
// without it they skip. With KESTLE_FIXTURE_THREAD=1 a thread is running before main, and with
// KESTLE_FIXTURE_GL=1 a GL context lives before main. With KESTLE_FIXTURE_LOG naming a file, every
// test appends "start NAME" to it as it starts, then holds on 30 ms, and "end NAME" as it ends, so
// that which tests started first and which overlapped shows there. With KESTLE_FIXTURE_PARTS=1 four
// more tests are registered as though they stood in a folder's gl, slow and threads files, for the
// tests of the suites' parts (support/suite_part.h).
#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

namespace {

bool Wanted(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Waits until the process ends; nothing it touches is ever destroyed.
const bool g_threadStarted = [] {
    if (!Wanted("KESTLE_FIXTURE_THREAD")) return false;
    std::thread([] {
        for (;;)
            pause();
    }).detach();
    return true;
}();

// The window and its context live until the process ends.
const bool g_contextMade = [] {
    if (!Wanted("KESTLE_FIXTURE_GL")) return false;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_Window* window = SDL_CreateWindow("fixture", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    return window != nullptr && SDL_GL_CreateContext(window) != nullptr;
}();

class StartsAndEnds : public testing::EmptyTestEventListener {
public:
    explicit StartsAndEnds(const char* path) : m_path(path) {}
    void OnTestStart(const testing::TestInfo& test) override {
        Append("start", test);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    void OnTestEnd(const testing::TestInfo& test) override { Append("end", test); }

private:
    // One write per line, appended: the lines of processes running at once do not mix.
    void Append(const char* what, const testing::TestInfo& test) const {
        const std::string line = std::string(what) + " " + test.test_suite_name() + "." + test.name() + "\n";
        const int file = open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (file < 0) return;
        if (write(file, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::perror(m_path.c_str());
        close(file);
    }

    std::string m_path;
};

[[maybe_unused]] const bool g_logging = [] {
    const char* path = std::getenv("KESTLE_FIXTURE_LOG");
    if (path == nullptr || *path == '\0') return false;
    testing::UnitTest::GetInstance()->listeners().Append(new StartsAndEnds(path));
    return true;
}();

// Passes when the test was registered from the file its part is read from.
class InPartFile : public testing::Test {
public:
    explicit InPartFile(std::string file) : m_file(std::move(file)) {}
    void TestBody() override {
        EXPECT_STREQ(testing::UnitTest::GetInstance()->current_test_info()->file(), m_file.c_str());
    }

private:
    std::string m_file;
};

[[maybe_unused]] const bool g_partsRegistered = [] {
    if (!Wanted("KESTLE_FIXTURE_PARTS")) return false;
    const struct {
        const char* name;
        const char* file;
    } tests[] = {{"DrawsInGl", "fixture/parts_gl_test.cpp"},
                 {"AlsoDrawsInGl", "fixture/more_parts_gl_test.cpp"},
                 {"TakesLong", "fixture/parts_slow_test.cpp"},
                 {"RunsThreads", "fixture/parts_threads_test.cpp"}};
    for (const auto& test : tests) {
        const std::string file = test.file;
        testing::RegisterTest("Parts", test.name, nullptr, nullptr, test.file, 1,
                              [file]() -> testing::Test* { return new InPartFile(file); });
    }
    return true;
}();

bool g_setByAnEarlierTest = false;

TEST(Fixture, SetsWhatTheNextTestNeeds) {
    g_setByAnEarlierTest = true;
    EXPECT_FALSE(g_threadStarted);
    EXPECT_FALSE(g_contextMade);
}

TEST(Fixture, NeedsWhatTheTestBeforeItSet) {
    EXPECT_TRUE(g_setByAnEarlierTest);
}

TEST(Fixture, EndsTheProcessBeforeItsChecks) {
    std::exit(0);
    FAIL() << "never reached";
}

TEST(Fixture, SkipsItself) {
    GTEST_SKIP() << "nothing to check here";
}

TEST(Fixture, DISABLED_FailsIfEverRun) {
    FAIL() << "a disabled test ran";
}

TEST(Fixture, Crashes) {
    if (!Wanted("KESTLE_FIXTURE_FAULTS")) GTEST_SKIP();
    std::abort(); // a signal the sanitizers leave to the process, unlike SIGSEGV
}

TEST(Fixture, NeverEnds) {
    if (!Wanted("KESTLE_FIXTURE_FAULTS")) GTEST_SKIP();
    for (;;)
        pause();
}

TEST(Fixture, LeavesAProcessRunning) {
    if (!Wanted("KESTLE_FIXTURE_FAULTS")) GTEST_SKIP();
    const pid_t child = fork();
    if (child == 0) {
        for (;;)
            pause();
    }
    ASSERT_GT(child, 0);
    std::ofstream(std::getenv("KESTLE_FIXTURE_PID_FILE")) << child;
}

} // namespace
