#include <gtest/gtest.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

#include "rollback/core/rollback_log.h"
#include "support/child_process.h"
#include "support/temp_directory.h"

namespace {

// Threads race for the log's first call in a process where nobody has made it yet: the switches
// are read once and every thread sees them decided.
int RaceForTheFirstLogCall() {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++) threads.emplace_back([i] { Log("thread %d\n", i); });
    for (std::thread& thread : threads) thread.join();
    return g_Rollback.log.enabled ? 3 : 0;
}
[[maybe_unused]] const bool kRaceChild = RegisterFreshChild("rollback-log-first-call", RaceForTheFirstLogCall);

TEST(RollbackLogThreads, TheFirstCallIsMadeOnceUnderConcurrentCallers) {
    TempDirectory folder;
    const int child = StartFreshChild("rollback-log-first-call", {"rollback_log=0"}, folder.File("stderr.txt"));
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFileText(folder.File("stderr.txt"));
    EXPECT_EQ(ReadFileText(folder.File("stderr.txt")).find("WARNING: ThreadSanitizer"), std::string::npos);
}

} // namespace
