/*
 * Builds, for each event type and subtype, an array of object indexes, and beside these a set of
 * object pairs joined by collision events. Both live in one file-level table that the build
 * functions fill and the lookups read. A rebuild resets the counts but keeps the arrays, while the
 * pair set only grows until the lists are freed. The lookups reflect the last build, so a change
 * to an object's events shows after the next one.
 */
#include "objects/events/object_event_lists.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/memory/memory_manager.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "objects/events/event_types.h"
#include "objects/object_type.h"
#include "script/package/game_header.h"

namespace {

constexpr int32_t kSubtypes = 256;
constexpr int32_t kGrowth = 5;
constexpr uint64_t kPairModeFeature = 1ull << 57;

struct EventObjectList {
    int32_t capacity;
    int32_t* objects;
};

// The lists keep their arrays across rebuilds (a rebuild only resets the counts).
struct EventListTable {
    EventObjectList lists[EVENT_TYPE_COUNT][kSubtypes];
    int32_t counts[EVENT_TYPE_COUNT][kSubtypes];
    // Null until the first pair is stored; the lookups treat null as an empty set.
    std::unordered_set<uint64_t>* pairs;
};

EventListTable g_eventLists{};

// Puts the larger index in the high 32 bits, so the order of the arguments does not matter: (3, 7)
// and (7, 3) both give 0x0000000700000003.
uint64_t PairKey(int32_t a, int32_t b) {
    const auto high = static_cast<uint32_t>(std::max(a, b));
    const auto low = static_cast<uint32_t>(std::min(a, b));
    return (static_cast<uint64_t>(high) << 32) | low;
}

// Does no range check, so the caller must pass a type and subtype inside the table. Capacity grows
// in steps of five: the first append makes room for 5 entries, the sixth for 10. Growth may move
// the array.
void Append(int32_t type, int32_t subtype, int32_t objectIndex) {
    EventObjectList& list = g_eventLists.lists[type][subtype];
    int32_t& count = g_eventLists.counts[type][subtype];
    if (count >= list.capacity) {
        list.capacity += kGrowth;
        list.objects = static_cast<int32_t*>(
            MEMORY_REALLOC(list.objects, static_cast<size_t>(list.capacity) * sizeof(int32_t)));
    }
    list.objects[count++] = objectIndex;
}

std::unordered_set<uint64_t>& Pairs() {
    if (g_eventLists.pairs == nullptr) g_eventLists.pairs = new std::unordered_set<uint64_t>();
    return *g_eventLists.pairs;
}

} // namespace

void Object_BuildEventList(int32_t type, int32_t lastSubtype) {
    if (type < 0 || type >= EVENT_TYPE_COUNT) return;
    // Clears the counts of all 256 subtypes, also those above `lastSubtype`, which therefore end
    // up empty.
    std::fill(std::begin(g_eventLists.counts[type]), std::end(g_eventLists.counts[type]), 0);
    const int32_t count = Object_Count();
    // The inner loop runs over ascending object indexes, which gives each list its order.
    for (int32_t subtype = 0; subtype <= lastSubtype && subtype < kSubtypes; ++subtype)
        for (int32_t i = 0; i < count; ++i)
            if (CObject_HasEvent(Object_Find(i), type, subtype)) Append(type, subtype, i);
}

void Object_BuildEventLists() {
    Object_BuildEventList(EVENT_CREATE, 0);
    Object_BuildEventList(EVENT_DESTROY, 0);
    Object_BuildEventList(EVENT_ALARM, 12);
    Object_BuildEventList(EVENT_STEP, 16);
    // Collisions go by the pair set.
    std::fill(std::begin(g_eventLists.counts[EVENT_COLLISION]), std::end(g_eventLists.counts[EVENT_COLLISION]), 0);
    for (int32_t type : {EVENT_KEYBOARD, EVENT_MOUSE, EVENT_OTHER}) Object_BuildEventList(type, 128);
    Object_BuildEventList(EVENT_DRAW, DRAW_POST);
    for (int32_t type : {EVENT_KEY_PRESS, EVENT_KEY_RELEASE, EVENT_GESTURE}) Object_BuildEventList(type, 128);
    Object_BuildEventList(EVENT_PRE_CREATE, 0);
    CreateColPairs();
}

void CreateColPairs() {
    const int64_t start = Timing_Time();
    const int32_t count = Object_Count();
    // A single object with physics is enough to turn pair mode on for the whole run.
    bool physics = false;
    for (int32_t i = 0; i < count && !physics; ++i) {
        const CObject* object = Object_Find(i);
        physics = object != nullptr && object->m_usesPhysics;
    }
    const bool pairMode = (g_GameHeader.featureFlags & kPairModeFeature) != 0 || physics;
    int32_t withCollisions = 0;
    for (int32_t i = 0; i < count; ++i) {
        CObject* object = Object_Find(i);
        if (object == nullptr) continue;
        // Makes `withCollisions` count objects, not events: an object with three collision events
        // adds 1. Outside pair mode the count stays 0.
        bool counted = false;
        for (const auto& entry : object->m_events) {
            if (EventKey_Type(entry.key) != EVENT_COLLISION) continue;
            object->m_flags |= OBJECT_TYPE_COLLISION_PARTICIPANT;
            if (pairMode && !counted) {
                counted = true;
                ++withCollisions;
            }
            // The subtype of a collision event is the index of the object collided with.
            const int32_t target = EventKey_Subtype(entry.key);
            CObject* other = Object_Find(target);
            // The object holding the event has its flag by now, even when the target does not
            // exist; a missing target forms no pair.
            if (other == nullptr) continue;
            other->m_flags |= OBJECT_TYPE_COLLISION_PARTICIPANT;
            // If 3 has an event for 7 and 7 has one for 3, both inserts give the same key and one
            // pair remains.
            if (pairMode) Pairs().insert(PairKey(i, target));
        }
    }
    const int64_t elapsed = Timing_Time() - start;
    // The integer division drops what is below a millisecond: 1234567 microseconds print as 1.234
    // seconds.
    ErrorConsole->Output("CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d "
                         "resizes %d final size %d\n",
                         static_cast<double>(elapsed / 1000) / 1000.0, static_cast<long long>(elapsed), count, 0,
                         withCollisions, 0, Object_CollisionPairCount());
}

void Object_FreeEventLists() {
    for (auto& type : g_eventLists.lists)
        for (EventObjectList& list : type) MemoryManager_Free(list.objects);
    delete g_eventLists.pairs;
    // Clears the freed pointers, capacities and counts together, so a later build starts again
    // from null arrays.
    g_eventLists = EventListTable{};
}

const int32_t* Object_EventList(int32_t type, int32_t subtype, int32_t* count) {
    if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0 || subtype >= kSubtypes) {
        *count = 0;
        return nullptr;
    }
    *count = g_eventLists.counts[type][subtype];
    // The array can be non-null with a count of 0, since rebuilds keep it. The pointer holds until
    // a build grows this list or the lists are freed.
    return g_eventLists.lists[type][subtype].objects;
}

bool Object_HasCollisionPair(int32_t a, int32_t b) {
    return g_eventLists.pairs != nullptr && g_eventLists.pairs->count(PairKey(a, b)) != 0;
}

int32_t Object_CollisionPairCount() {
    return g_eventLists.pairs != nullptr ? static_cast<int32_t>(g_eventLists.pairs->size()) : 0;
}

std::vector<int32_t> Object_CollisionPartners(int32_t objectIndex) {
    std::vector<int32_t> partners;
    if (g_eventLists.pairs == nullptr) return partners;
    // Scans the whole set, so the cost grows with the number of pairs, not with the partners
    // found.
    for (const uint64_t key : *g_eventLists.pairs) {
        const auto high = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
        const auto low = static_cast<int32_t>(static_cast<uint32_t>(key));
        // A self-collision has equal halves; the `else` below keeps it from being added twice.
        if (high == objectIndex) partners.push_back(low);
        else if (low == objectIndex) partners.push_back(high);
    }
    return partners;
}
