#include <gtest/gtest.h>

#include "foundation/thread.h"
#include "script/ref_string.h"

namespace {

constexpr int kThreads = 4;
constexpr int kReleasesEach = 2000;

// Releases may come from any thread (values freed on the collector's side, for one); they are
// serialised by the string lock, so no decrement is lost and the record goes exactly once, with
// the last holder.
TEST(RefStringThreads, ConcurrentReleasesLoseNoCount) {
    RefString* record = RefString_Create("shared between threads");
    record->refCount = kThreads * kReleasesEach + 1; // the test's own reference stays
    Thread* workers[kThreads];
    for (Thread*& worker : workers) {
        worker = Thread_New();
        ASSERT_TRUE(Thread_Start(
            worker,
            [](Thread* thread) {
                auto* shared = static_cast<RefString*>(thread->userData);
                for (int i = 0; i < kReleasesEach; ++i) RefString_Release(shared);
                return 0;
            },
            record, "release", THREAD_PRIORITY_NORMAL));
    }
    for (Thread* worker : workers) Thread_StopAndDelete(worker);
    RefString_Lock();
    int32_t remaining = record->refCount;
    RefString_Unlock();
    EXPECT_EQ(remaining, 1);
    EXPECT_STREQ(record->text, "shared between threads");
    RefString_Release(record);
}

} // namespace
