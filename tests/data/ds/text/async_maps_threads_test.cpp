/*
 * Creates maps from several threads at once: four workers make 150 maps each and record the
 * indexes, while the starting thread makes and destroys 200 of its own. Once the workers are done,
 * the starting thread checks that the 600 recorded indexes differ and that each map has its full
 * contents, then destroys it.
 */
#include <set>

#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_fixture.h"
#include "data/ds/ds_pools.h"
#include "data/ds/text/async_maps.h"
#include "foundation/run/thread.h"

namespace {

constexpr int kThreads = 4;
constexpr int kMapsEach = 150;

struct Worker {
    int id;
    // Written by one worker and read by the starting thread after Thread_StopAndDelete, so the
    // array needs no lock of its own.
    int32_t indexes[kMapsEach];
};

// Producers on worker threads build their event maps at the same time as the game thread reads
// and destroys others; every map gets its own index and arrives complete.
TEST(AsyncMapsThreads, CreateDsMapFromFourThreads) {
    Worker workers[kThreads];
    Thread* threads[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        workers[t].id = t;
        threads[t] = Thread_New();
        ASSERT_TRUE(Thread_Start(
            threads[t],
            [](Thread* thread) {
                auto* worker = static_cast<Worker*>(thread->userData);
                for (int i = 0; i < kMapsEach; ++i) {
                    int32_t index = CreateDsMap(3, "thread", static_cast<double>(worker->id),
                                                static_cast<const char*>(nullptr), "item", static_cast<double>(i),
                                                static_cast<const char*>(nullptr), "status", 0.0, "done");
                    worker->indexes[i] = index;
                    // CreateDsMap runs before the guard is taken so that creations can overlap;
                    // the guard covers just the later add.
                    DsMutexGuard lock;
                    DsMap_TryAddReal(index, "late", 1.0);
                }
                return 0;
            },
            &workers[t], "async maps", THREAD_PRIORITY_NORMAL));
    }
    // Meanwhile the game thread makes and destroys maps of its own.
    for (int i = 0; i < 200; ++i) {
        int32_t index = CreateDsMap(1, "main", 1.0, static_cast<const char*>(nullptr));
        DS_DestroyMap(index);
    }
    for (Thread* thread : threads) Thread_StopAndDelete(thread);

    std::set<int32_t> seen;
    RValue thread = String("thread"), item = String("item"), status = String("status"), late = String("late");
    DsMutexGuard lock;
    for (const Worker& worker : workers) {
        for (int i = 0; i < kMapsEach; ++i) {
            int32_t index = worker.indexes[i];
            EXPECT_TRUE(seen.insert(index).second) << "index " << index << " handed out twice";
            CDS_Map* map = DS_GetMap(index);
            ASSERT_NE(map, nullptr);
            // Three triples plus the late key added afterwards.
            EXPECT_EQ(map->Size(), 4);
            EXPECT_EQ(map->Find(&thread)->value.real, worker.id);
            EXPECT_EQ(map->Find(&item)->value.real, i);
            EXPECT_EQ(TextOf(&map->Find(&status)->value), "done");
            EXPECT_NE(map->Find(&late), nullptr);
            // No map is created in this loop, so a destroyed index cannot be handed out again and
            // upset seen.
            DS_DestroyMap(index);
        }
    }
    for (RValue* v : {&thread, &item, &status, &late}) RValue_Free(v);
}

} // namespace
