/*
 * Delivers the pending asynchronous requests to a recorder and returns them as text. The
 * dispatcher is given only a subtype, so the wanted keys and the collected events reach it through
 * a global pointer, set before the pump and cleared after it.
 */
#include "support/async_events.h"

#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "objects/events/async_requests.h"
#include "script/values/ref_string.h"
#include "support/vm_fixture.h"

namespace {

struct Taking {
    const std::vector<std::string>* keys = nullptr;
    std::vector<std::string> events;
};
Taking* g_taking = nullptr;

void Record(int32_t subtype) {
    // Held until the event is recorded, so the map stays put while its entries are described.
    DsMutexGuard lock;
    std::string event = std::to_string(subtype);
    CDS_Map* map = DS_GetMap(g_DsState.asyncLoadMap);
    for (const std::string& name : *g_taking->keys) {
        const DsMapEntry* entry = nullptr;
        if (map != nullptr) {
            RValue key{};
            RValue_InitString(&key, name.c_str());
            entry = map->Find(&key);
            RValue_SetUndefined(&key);
        }
        event += " " + (entry != nullptr ? Describe(entry->value) : std::string("?"));
    }
    g_taking->events.push_back(event);
}

} // namespace

std::vector<std::string> TakeAsyncEvents(const std::vector<std::string>& keys) {
    Taking taking;
    taking.keys = &keys;
    g_taking = &taking;
    AsyncRequests_SetDispatcher(Record);
    ProcessAsyncRequests();
    AsyncRequests_SetDispatcher(nullptr);
    // Cleared because it points at a local that ends with this call.
    g_taking = nullptr;
    return taking.events;
}
