// A suite binary for the tests of each-test-alone (support/each_test_alone.h), with the suites'
// own main: of its tests, one passes only after another has run in the same process, one ends the
// process early with 0, one skips itself and one is disabled. With KESTLE_FIXTURE_FAULTS=1 in the
// environment three more do what only a process of their own survives: one crashes, one never
// ends, and one leaves a process of its own running (its id in the file KESTLE_FIXTURE_PID_FILE);
// without it they skip. With KESTLE_FIXTURE_THREAD=1 a thread is running before main, and with
// KESTLE_FIXTURE_GL=1 a GL context lives before main.
#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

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
