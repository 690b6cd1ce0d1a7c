/*
 * Calls the async event and alarm built-ins by name, as a script would, and checks their effect on
 * engine state. The async test swaps in Record as dispatcher and compares what it noted before and
 * after a pump. The alarm test passes self explicitly, first an instance and then the global
 * struct.
 */
#include <gtest/gtest.h>

#include <vector>

#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "data/ds/text/async_maps.h"
#include "objects/events/async_requests.h"
#include "objects/instances/instance.h"
#include "script/gc/collector.h"
#include "script/gc/global_object.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

namespace {
namespace builtins_events {

std::vector<int32_t> g_subtypes;
std::vector<int32_t> g_maps;

void Record(int32_t subtype) {
    g_subtypes.push_back(subtype);
    // Keeps the map's index, not its contents, as the map is gone once the pump returns.
    g_maps.push_back(g_DsState.asyncLoadMap);
}

TEST(EventPerformAsync, PostsTheEventWithItsMapForTheNextPump) {
    AsyncRequests_SetDispatcher(Record);
    g_subtypes.clear();
    g_maps.clear();
    int32_t slots = 0;
    // Counted before the map is made, so maps left by other code don't disturb the comparison.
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

TEST(AlarmBuiltins, SelfsAlarmsZeroToElevenAndNothingElse) {
    LoadedPackage package("object obj_a {\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    // Object index 0 is the package's obj_a. The instance is put in no room, so the test frees it
    // itself at the end.
    auto* instance = new CInstance(0.0f, 0.0f, 100001, 0, false);
    CallBuiltin("alarm_set", {Number(11), Number(7)}, instance);
    // Indices 12 and -1 lie just outside the range 0 to 11: these calls must change nothing, and
    // alarm 11 still reads 7 afterwards.
    CallBuiltin("alarm_set", {Number(12), Number(5)}, instance);
    CallBuiltin("alarm_set", {Number(-1), Number(5)}, instance);
    EXPECT_EQ(instance->GetAlarm(11), 7);
    EXPECT_EQ(CallBuiltin("alarm_get", {Number(11)}, instance).real, 7.0);
    EXPECT_EQ(CallBuiltin("alarm_get", {Number(0)}, instance).real, -1.0) << "not set";
    // The same -1 answers for an index out of range and for an unset alarm, so a caller can't tell
    // them apart.
    EXPECT_EQ(CallBuiltin("alarm_get", {Number(12)}, instance).real, -1.0);
    // A struct has no alarms.
    CallBuiltin("alarm_set", {Number(1), Number(5)}, GlobalObject);
    EXPECT_EQ(CallBuiltin("alarm_get", {Number(1)}, GlobalObject).real, -1.0);
    GC_FreeObject(instance, false);
}

} // namespace builtins_events
} // namespace
