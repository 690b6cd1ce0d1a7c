#include <atomic>
#include <cstdio>

#include "data/ds/ds_free_all.h"
#include "data/ds/ds_pools.h"
#include "data/ds/text/async_maps.h"
#include "ds_builtin_call.h"
#include "foundation/run/thread.h"

namespace {

constexpr int kWorkers = 3;
constexpr int kRounds = 200;

struct Shared {
    int32_t map;
    std::atomic<int> added{0};
};

// Worker threads build event maps and add to a script's map while the game thread runs map
// built-ins on it; the built-ins hold "DsMutex", so nothing races (the thread-sanitizer build
// checks) and every pair arrives.
TEST(DsMapBuiltinsThreads, MapBuiltinsHoldTheLockAgainstWorkers) {
    DS_FreeAll();
    Shared shared;
    shared.map = CallIndex("ds_map_create");

    // Raised errors leave the lock: were it still held, the workers below could never take it.
    EXPECT_EQ(Call("ds_map_set", {Real(shared.map), OfKind(KIND_NULL, 0), Real(1)}).error,
              "Illegal key type for ds_map");
    EXPECT_EQ(Call("ds_map_find_value", {Real(-1), Real(0)}).error, kBadIndex);
    EXPECT_EQ(Call("ds_map_keys_to_array", {Real(shared.map), Real(0)}).error, "expected array got number\n");

    Thread* threads[kWorkers];
    for (Thread*& thread : threads) {
        thread = Thread_New();
        ASSERT_TRUE(Thread_Start(
            thread,
            [](Thread* self) {
                auto* shared = static_cast<Shared*>(self->userData);
                for (int i = 0; i < kRounds; ++i) {
                    int32_t own = CreateDsMap(1, "status", 1.0, static_cast<const char*>(nullptr));
                    char key[32];
                    std::snprintf(key, sizeof key, "worker %p %d", static_cast<void*>(self), i);
                    DsMutexGuard lock;
                    if (DsMap_TryAddReal(shared->map, key, i)) shared->added.fetch_add(1);
                    DS_DestroyMap(own);
                }
                return 0;
            },
            &shared, "map worker", THREAD_PRIORITY_NORMAL));
    }
    for (int i = 0; i < kRounds; ++i) {
        Call("ds_map_add", {Real(shared.map), Real(i), Real(i)});
        EXPECT_EQ(CallReal("ds_map_find_value", {Real(shared.map), Real(i)}), i);
        CallReal("ds_map_size", {Real(shared.map)});
        Call("ds_map_keys_to_array", {Real(shared.map)});
        Call("ds_map_find_first", {Real(shared.map)});
        int32_t scratch = CallIndex("ds_map_create");
        Call("ds_map_copy", {Real(scratch), Real(shared.map)});
        Call("ds_map_destroy", {Real(scratch)});
        CallReal("ds_exists", {Real(scratch), Real(DS_KIND_MAP)});
    }
    for (Thread* thread : threads) Thread_StopAndDelete(thread);
    EXPECT_EQ(shared.added.load(), kWorkers * kRounds);
    EXPECT_EQ(CallReal("ds_map_size", {Real(shared.map)}), kWorkers * kRounds + kRounds);
    DS_FreeAll();
}

} // namespace
