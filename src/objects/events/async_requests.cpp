/*
 * Keeps the asynchronous requests and turns finished ones into events. A record links itself into
 * the list on construction; ProcessAsyncRequests walks the list, posts progress and completes what
 * is done. Completion calls the record's process callback for a map and a subtype, runs the event
 * with asyncLoadMap set, then destroys the map and releases the record. Parked records are off the
 * list and wait untouched. HttpMutex guards the lists and is taken before the DS mutex wherever
 * both are held; it is locked again by the same thread in nested calls.
 */
#include "objects/events/async_requests.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "data/buffer/buffer_table.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "data/ds/text/async_maps.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "objects/events/async_event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/objects_hooks.h"

namespace {

Mutex* g_httpMutex = nullptr;
// Null exactly when g_tail is null; every link and unlink has to keep the two in step.
HTTP_REQ_CONTEXT* g_head = nullptr;
// The list's last record: events queued in bursts (a read of many network messages) go behind it
// without a walk of the list.
HTTP_REQ_CONTEXT* g_tail = nullptr;
// The requests whose events are running, off the list: should the game end inside one (a fatal
// error), letting the requests go frees them too.
std::vector<HTTP_REQ_CONTEXT*> g_completing;
// Records set aside while they wait, by id (their order on the list, read from its end).
std::deque<HTTP_REQ_CONTEXT*> g_parked;
int32_t g_requestCounter = 0;
// Null means that events go to PerformAsyncEventAll.
AsyncEventDispatcher g_dispatcher = nullptr;

struct QueuedEvent {
    int32_t map;
    int32_t subtype;
    int32_t buffer;
};

// Hands the map to asyncLoadMap, so Complete destroys it after the event.
int32_t QueuedProcess(HTTP_REQ_CONTEXT* /*record*/, void* userData, int32_t* mapOut) {
    auto* event = static_cast<QueuedEvent*>(userData);
    *mapOut = event->map;
    return event->subtype;
}

void QueuedCleanup(HTTP_REQ_CONTEXT* record) {
    auto* event = static_cast<QueuedEvent*>(record->userData);
    // The map still exists here when the record is released without its event, as
    // AsyncRequests_Clear does; after an event it has normally been destroyed already.
    if (event->map >= 0 && DS_GetMap(event->map) != nullptr) DS_DestroyMap(event->map);
    if (event->buffer >= 0) Buffer_Free(event->buffer);
    delete event;
}

void Dispatch(int32_t subtype) { (g_dispatcher != nullptr ? g_dispatcher : PerformAsyncEventAll)(subtype); }

// The event's code may have destroyed the map itself, hence the lookup first.
void DestroyLoadMap() {
    if (g_DsState.asyncLoadMap >= 0 && DS_GetMap(g_DsState.asyncLoadMap) != nullptr) DS_DestroyMap(g_DsState.asyncLoadMap);
    g_DsState.asyncLoadMap = -1;
}

// Tells of a download still under way: status 1 with the sizes so far. The map lives only for this
// one event.
void PostProgress(HTTP_REQ_CONTEXT* record) {
    g_DsState.asyncLoadMap = -1;
    if (record->process == nullptr) return;
    g_DsState.asyncLoadMap = CreateDsMap(5, "id", static_cast<double>(record->id), static_cast<const char*>(nullptr), "status", 1.0,
                               static_cast<const char*>(nullptr), "url", 0.0,
                               record->url, "contentLength", static_cast<double>(record->contentLength),
                               static_cast<const char*>(nullptr),
                               "sizeDownloaded", static_cast<double>(record->bytesReceived),
                               static_cast<const char*>(nullptr));
    Dispatch(ASYNC_HTTP);
    DestroyLoadMap();
}

// The callback comes first because it still needs the record and its userData.
void Release(HTTP_REQ_CONTEXT* record) {
    if (record->cleanup != nullptr) record->cleanup(record);
    delete record;
}

void Complete(HTTP_REQ_CONTEXT* record) {
    g_completing.push_back(record);
    g_DsState.asyncLoadMap = -1;
    if (record->process != nullptr) {
        int32_t subtype = record->process(record, record->userData, &g_DsState.asyncLoadMap);
        // A subtype below ASYNC_FIRST means no event, yet the map is still destroyed and the
        // record released.
        if (subtype >= ASYNC_FIRST) Dispatch(subtype);
        DestroyLoadMap();
    }
    g_DsState.asyncLoadMap = -1;
    // Unless the requests were let go meanwhile (which released it).
    if (g_completing.empty() || g_completing.back() != record) return;
    g_completing.pop_back();
    Release(record);
}

// Needs the lock held and the record's true predecessor, null for the head.
void Unlink(HTTP_REQ_CONTEXT* record, HTTP_REQ_CONTEXT* previous) {
    if (previous != nullptr) {
        previous->next = record->next;
    } else {
        g_head = record->next;
    }
    // Removing the only record sets the tail to null along with the head.
    if (g_tail == record) g_tail = previous;
    record->next = nullptr;
}

bool ParkedBefore(const HTTP_REQ_CONTEXT* left, const HTTP_REQ_CONTEXT* right) { return left->id < right->id; }

// Records linked at the head stand in falling id order in front of those linked at the tail, so a
// parked record goes back behind the head's records newer than itself.
void LinkInPlace(HTTP_REQ_CONTEXT* record) {
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* at = g_head;
    // With head records 7, 5 and 2, a parked 4 passes 7 and 5 and lands before 2. Records linked
    // at the tail stop the walk whatever their id.
    while (at != nullptr && !at->linkedAtTail && at->id > record->id) {
        previous = at;
        at = at->next;
    }
    record->next = at;
    if (previous != nullptr) {
        previous->next = record;
    } else {
        g_head = record;
    }
    if (at == nullptr) g_tail = record;
}

// Every parked record back on the list, oldest first (each then passes only the few newer ones).
void UnparkAll() {
    for (HTTP_REQ_CONTEXT* record : g_parked) LinkInPlace(record);
    g_parked.clear();
}

void Queue(int32_t map, int32_t buffer, int32_t subtype) {
    auto* event = new QueuedEvent{map, subtype, buffer};
    MutexGuard hold(HttpMutex_Get());
    // The constructor puts the record on the list, which owns it from then on, so the pointer is
    // not kept. Linking at the tail lets queued events run in the order they were queued.
    auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, QueuedProcess, QueuedCleanup, event, true);
    // Written under the lock, so that a pump on the game thread sees the record whole.
    record->status = ASYNC_STATUS_COMPLETE;
}

} // namespace

Mutex* HttpMutex_Get() { return Mutex_GetLazy(&g_httpMutex, "HttpMutex"); }

// The record is on the list before the constructor ends, with the lock held throughout. Its status
// is ASYNC_STATUS_STARTED, which the pump passes over until someone changes it.
HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* urlText, int32_t size, AsyncProcessCallback processCallback,
                                   AsyncRecordCallback cleanupCallback, void* data, bool atTail)
    : next(nullptr), resultBuffer(nullptr), userData(data), url(nullptr), process(processCallback),
      cleanup(cleanupCallback), perFrame(nullptr), active(true), status(ASYNC_STATUS_STARTED), id(0), httpStatus(200),
      headerMap(-1), reserved(0), bufferSize(size), bytesReceived(0), contentLength(-1), linkedAtTail(atTail) {
    MutexGuard http(HttpMutex_Get());
    DsMutexGuard ds;
    // A size of zero or less leaves resultBuffer null.
    if (size > 0) {
        resultBuffer = new uint8_t[static_cast<size_t>(size)];
        std::memset(resultBuffer, 0xFF, static_cast<size_t>(size));
    }
    // An empty list has no tail to hang on to, so a tail record then takes the head branch, with
    // the same outcome.
    if (atTail && g_head != nullptr) {
        g_tail->next = this;
        g_tail = this;
    } else {
        next = g_head;
        g_head = this;
        if (g_tail == nullptr) g_tail = this;
    }
    if (urlText != nullptr) url = String_Duplicate(urlText);
    id = g_requestCounter++;
    headerMap = DS_AddMap(new CDS_Map());
}

// Frees what the record owns but does not unlink it: it must be off the list and out of g_parked
// before it is deleted.
HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    MutexGuard http(HttpMutex_Get());
    delete[] resultBuffer;
    MemoryManager_Free(url);
    if (headerMap != -1) {
        DsMutexGuard ds;
        // The map may be gone by now, so its index alone is not enough to destroy it.
        if (DS_GetMap(headerMap) != nullptr) DS_DestroyMap(headerMap);
    }
}

void QueueAsyncEvent(int32_t map, int32_t subtype) { Queue(map, -1, subtype); }

void QueueAsyncEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype) { Queue(map, buffer, subtype); }

// Only takes the record off the list or out of the parked ones; it is not freed and still belongs
// to the caller. An unknown target changes nothing.
void RemoveAsyncRequest(HTTP_REQ_CONTEXT* target) {
    MutexGuard http(HttpMutex_Get());
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* record = g_head; record != nullptr; previous = record, record = record->next) {
        if (record != target) continue;
        Unlink(record, previous);
        return;
    }
    const auto parked = std::find(g_parked.begin(), g_parked.end(), target);
    if (parked != g_parked.end()) g_parked.erase(parked);
}

void AsyncRequests_Park(HTTP_REQ_CONTEXT* target) {
    MutexGuard http(HttpMutex_Get());
    // The parked order and LinkInPlace rest on the falling ids of the head's records, so tail
    // records stay where they are.
    if (target->linkedAtTail) return;
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* record = g_head; record != nullptr; previous = record, record = record->next) {
        if (record != target) continue;
        Unlink(record, previous);
        g_parked.insert(std::upper_bound(g_parked.begin(), g_parked.end(), record, ParkedBefore), record);
        return;
    }
}

void AsyncRequests_Unpark(HTTP_REQ_CONTEXT* target) {
    MutexGuard http(HttpMutex_Get());
    // Searches by id, then compares the pointer, since the bound may be a newer record when the
    // target is not parked. The target's id is read, so it must still exist.
    const auto parked = std::lower_bound(g_parked.begin(), g_parked.end(), target, ParkedBefore);
    if (parked == g_parked.end() || *parked != target) return;
    g_parked.erase(parked);
    LinkInPlace(target);
}

// The last match on the list counts as the oldest, so the walk goes to the end. The accept
// function runs with the lock held.
HTTP_REQ_CONTEXT* AsyncRequests_FindOldest(bool (*accept)(const HTTP_REQ_CONTEXT* record)) {
    MutexGuard http(HttpMutex_Get());
    HTTP_REQ_CONTEXT* found = nullptr;
    for (HTTP_REQ_CONTEXT* record = g_head; record != nullptr; record = record->next) {
        if (accept(record)) found = record;
    }
    // Parked ids rise, so the first match is the oldest parked one.
    const auto parked = std::find_if(g_parked.begin(), g_parked.end(), accept);
    if (parked == g_parked.end()) return found;
    // A parked record stands behind a record of the head only when it is the older of the two.
    if (found == nullptr || (!found->linkedAtTail && found->id > (*parked)->id)) return *parked;
    return found;
}

void ProcessAsyncRequests() {
    if (ObjectsHooks_Get().reapHttpWorkers != nullptr) ObjectsHooks_Get().reapHttpWorkers();
    MutexGuard http(HttpMutex_Get());
    DsMutexGuard ds;
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* record = g_head;
    while (record != nullptr) {
        HTTP_REQ_CONTEXT* following = record->next;
        if (record->active) {
            // Runs before the status is looked at, so a request it finishes completes in this same
            // pass.
            if (record->perFrame != nullptr) record->perFrame(record);
            if (record->status == ASYNC_STATUS_RECEIVING) {
                PostProgress(record);
            } else if (record->status == ASYNC_STATUS_COMPLETE) {
                // Off the list before its event runs, so code that searches or clears the list
                // does not meet it there; g_completing holds it instead.
                Unlink(record, previous);
                Complete(record);
                // The callbacks may have changed the list: start again at its head.
                previous = nullptr;
                // Records before the completed one are visited again, so a perFrame callback can
                // run more than once in one call.
                record = g_head;
                continue;
            }
        }
        previous = record;
        record = following;
    }
}

void AsyncRequests_SetDispatcher(AsyncEventDispatcher dispatcher) { g_dispatcher = dispatcher; }

// The id the next record will get, provided no other is created first.
int32_t AsyncRequests_NextId() {
    MutexGuard http(HttpMutex_Get());
    return g_requestCounter;
}

// The bare counter, read or written through the pointer without the lock.
int32_t* AsyncRequests_NextIdCell() { return &g_requestCounter; }

// Counts parked records too, but not those whose event is running.
int32_t AsyncRequests_Count() {
    MutexGuard http(HttpMutex_Get());
    auto count = static_cast<int32_t>(g_parked.size());
    for (HTTP_REQ_CONTEXT* record = g_head; record != nullptr; record = record->next) ++count;
    return count;
}

// Releases everything without running events: cleanup callbacks are called, process callbacks are
// not.
void AsyncRequests_Clear() {
    MutexGuard http(HttpMutex_Get());
    DsMutexGuard ds;
    // Putting the parked records back lets one loop release them all.
    UnparkAll();
    while (g_head != nullptr) {
        HTTP_REQ_CONTEXT* record = g_head;
        // Each record is unlinked before its release, so the cleanup callback sees a list without
        // it.
        g_head = record->next;
        if (g_head == nullptr) g_tail = nullptr;
        record->next = nullptr;
        Release(record);
    }
    // Releases the records whose events are still running; Complete then finds its record no
    // longer last and leaves it alone.
    while (!g_completing.empty()) {
        HTTP_REQ_CONTEXT* record = g_completing.back();
        g_completing.pop_back();
        Release(record);
    }
}
