/*
 * Posts async events from four threads while the test's own thread pumps the queue, then checks
 * that none is lost, doubled or reordered within its thread. Each poster puts its id and a
 * sequence number in a map and queues it; the pump hands the event to Record, which reads both
 * back through asyncLoadMap. The results need no lock because ProcessAsyncRequests is called on
 * the test's thread alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "data/ds/text/async_maps.h"
#include "foundation/run/thread.h"
#include "objects/events/async_requests.h"
#include "script/values/ref_string.h"

namespace {

constexpr int kThreads = 4;
constexpr int kEventsEach = 200;

struct Delivered {
    int32_t subtype;
    int thread;
    int sequence;
};
std::vector<Delivered> g_delivered;

// A missing key gives -1.0, which the test's lower bound on the thread id then rejects.
double ReadReal(CDS_Map* map, const char* key) {
    RValue name{};
    RValue_InitString(&name, key);
    DsMapEntry* entry = map->Find(&name);
    RValue_Free(&name);
    return entry != nullptr ? entry->value.real : -1.0;
}

void Record(int32_t subtype) {
    CDS_Map* map = DS_GetMap(g_DsState.asyncLoadMap);
    ASSERT_NE(map, nullptr) << "the event's map is async_load while it runs";
    g_delivered.push_back({subtype, static_cast<int>(ReadReal(map, "thread")), static_cast<int>(ReadReal(map, "seq"))});
}

// Four threads post while the game thread pumps; every event arrives once, each thread's in its
// posting order, and every event map is freed after its event.
TEST(AsyncRequestsThreads, FourThreadsPostWhileTheGameThreadPumps) {
    g_delivered.clear();
    AsyncRequests_SetDispatcher(Record);
    int32_t slots = 0;
    int32_t mapsBefore = DS_CountMaps(&slots);
    Thread* threads[kThreads];
    int ids[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        // Each poster gets the address of its own slot; a pointer to t would change under it as
        // the loop goes on.
        ids[t] = t;
        threads[t] = Thread_New();
        ASSERT_TRUE(Thread_Start(
            threads[t],
            [](Thread* thread) {
                int id = *static_cast<int*>(thread->userData);
                for (int i = 0; i < kEventsEach; ++i) {
                    int32_t map = CreateDsMap(2, "thread", static_cast<double>(id), static_cast<const char*>(nullptr),
                                              "seq", static_cast<double>(i), static_cast<const char*>(nullptr));
                    // The subtype repeats the id (thread 2 posts 72), so a map delivered with
                    // another event's subtype shows.
                    QueueAsyncEvent(map, 70 + id);
                }
                return 0;
            },
            &ids[t], "poster", 0));
    }
    for (int i = 0; i < 50; ++i) ProcessAsyncRequests();
    for (Thread* thread : threads) Thread_StopAndDelete(thread);
    // Picks up what was posted after the fiftieth pump; it must follow the stopping of the
    // threads, or the total of 800 could fall short.
    ProcessAsyncRequests();
    AsyncRequests_SetDispatcher(nullptr);

    ASSERT_EQ(g_delivered.size(), static_cast<size_t>(kThreads * kEventsEach));
    // Holds the sequence number due next from each thread; order between threads is left open.
    int next[kThreads] = {};
    for (const Delivered& d : g_delivered) {
        ASSERT_GE(d.thread, 0);
        ASSERT_LT(d.thread, kThreads);
        EXPECT_EQ(d.subtype, 70 + d.thread);
        EXPECT_EQ(d.sequence, next[d.thread]++) << "thread " << d.thread;
    }
    EXPECT_EQ(AsyncRequests_Count(), 0);
    EXPECT_EQ(DS_CountMaps(&slots), mapsBefore) << "every event map and header map freed";
    EXPECT_EQ(g_DsState.asyncLoadMap, -1);
}

} // namespace
