// A suite binary for the tests of each-test-alone (support/each_test_alone.h): of its tests, one
// passes only after another has run in the same process, one ends the process early with 0, one
// skips itself and one is disabled. With --with-a-thread, a thread is running before the tests.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "support/each_test_alone.h"

namespace {

bool g_setByAnEarlierTest = false;

TEST(Fixture, SetsWhatTheNextTestNeeds) {
    g_setByAnEarlierTest = true;
    SUCCEED();
}

TEST(Fixture, NeedsWhatTheTestBeforeItSet) { EXPECT_TRUE(g_setByAnEarlierTest); }

TEST(Fixture, EndsTheProcessBeforeItsChecks) {
    std::exit(0);
    FAIL() << "never reached";
}

TEST(Fixture, SkipsItself) { GTEST_SKIP() << "nothing to check here"; }

TEST(Fixture, DISABLED_FailsIfEverRun) { FAIL() << "a disabled test ran"; }

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    bool withAThread = false;
    for (int i = 1; i < argc; ++i) withAThread = withAThread || std::strcmp(argv[i], "--with-a-thread") == 0;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread waiting;
    if (withAThread)
        waiting = std::thread([&] {
            std::unique_lock<std::mutex> lock(mutex);
            done.wait(lock, [&] { return finished; });
        });
    const int jobs = EachTestAloneJobs(argc, argv);
    const int result = jobs != 0 ? RunEachTestAlone(jobs) : RUN_ALL_TESTS();
    if (waiting.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        done.notify_one();
        waiting.join();
    }
    return result;
}
