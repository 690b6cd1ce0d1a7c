/*
 * Checks that event_perform_async queues its event instead of running it, and that built-ins
 * needing event code or alarms raise an error naming themselves. Record serves as the dispatcher
 * and notes the subtype and the current async_load map in two vectors, which the test compares
 * once ProcessAsyncRequests has run the queue.
 */
#include <gtest/gtest.h>

#include <vector>

#include "data/ds/async_maps.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "objects/async_requests.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/package_fixture.h"

namespace {

std::vector<int32_t> g_subtypes;
std::vector<int32_t> g_maps;

void Record(int32_t subtype) {
    g_subtypes.push_back(subtype);
    g_maps.push_back(g_DsState.asyncLoadMap);
}

TEST(EventPerformAsync, PostsTheEventWithItsMapForTheNextPump) {
    AsyncRequests_SetDispatcher(Record);
    g_subtypes.clear();
    g_maps.clear();
    int32_t slots = 0;
    // Counted before the map is created, so an equal count at the end shows that the pump freed
    // it.
    const int32_t mapsBefore = DS_CountMaps(&slots);
    const int32_t map = CreateDsMap(1, "key", 1.0, static_cast<const char*>(nullptr));
    CallBuiltin("event_perform_async", {Number(75), Number(map)});
    EXPECT_TRUE(g_subtypes.empty()) << "nothing runs before the pump";
    ProcessAsyncRequests();
    AsyncRequests_SetDispatcher(nullptr);
    EXPECT_EQ(g_subtypes, std::vector<int32_t>{75});
    EXPECT_EQ(g_maps, std::vector<int32_t>{map}) << "async_load names the map while the event runs";
    EXPECT_EQ(DS_CountMaps(&slots), mapsBefore) << "the map is freed after its event";
}

TEST(EventBuiltins, ThoseThatNeedEventCodeOrAlarmsAreNotAvailable) {
    for (const char* name : {"event_inherited", "event_perform", "event_user", "event_perform_object", "alarm_get",
                             "alarm_set"}) {
        EXPECT_EQ(RaisedMessage([&] { CallBuiltin(name, {Number(0), Number(0), Number(0)}); }),
                  std::string(name) + " is not available yet");
    }
}

} // namespace
