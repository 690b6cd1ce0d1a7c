// A suite binary for the tests of each-test-alone (support/each_test_alone.h), with the suites'
// own main: of its tests, one passes only after another has run in the same process, one ends the
// process early with 0, one skips itself and one is disabled. With KESTLE_FIXTURE_THREAD=1 in the
// environment a thread is running before main.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Waits until the process ends; nothing it touches is ever destroyed.
const bool g_threadStarted = [] {
    const char* wanted = std::getenv("KESTLE_FIXTURE_THREAD");
    if (wanted == nullptr || std::strcmp(wanted, "1") != 0) return false;
    std::thread([] {
        for (;;) pause();
    }).detach();
    return true;
}();

bool g_setByAnEarlierTest = false;

TEST(Fixture, SetsWhatTheNextTestNeeds) {
    g_setByAnEarlierTest = true;
    EXPECT_FALSE(g_threadStarted);
}

TEST(Fixture, NeedsWhatTheTestBeforeItSet) { EXPECT_TRUE(g_setByAnEarlierTest); }

TEST(Fixture, EndsTheProcessBeforeItsChecks) {
    std::exit(0);
    FAIL() << "never reached";
}

TEST(Fixture, SkipsItself) { GTEST_SKIP() << "nothing to check here"; }

TEST(Fixture, DISABLED_FailsIfEverRun) { FAIL() << "a disabled test ran"; }

} // namespace
