#pragma once

#include <cstdint>

#include "foundation/run/mutex.h"

// Every piece of asynchronous work of the engine is one record on one request list. Owners (worker
// threads, system callbacks) move their record's status under "HttpMutex"; once a frame the pump
// walks the list on the game thread, runs each record's per-frame work, posts the progress events
// of records that are receiving and turns each complete record into an asynchronous event whose
// map scripts read as async_load. The lock order is "HttpMutex" before "DsMutex", everywhere.

enum AsyncRequestStatus : int32_t {
    ASYNC_STATUS_STARTED = 1,
    ASYNC_STATUS_RECEIVING = 3,
    ASYNC_STATUS_COMPLETE = 7,
};

struct HTTP_REQ_CONTEXT;
// Called once when the record completes: stores the result map's index and answers the event
// subtype (below 60: no event).
using AsyncProcessCallback = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapOut);
using AsyncRecordCallback = void (*)(HTTP_REQ_CONTEXT* record);

struct HTTP_REQ_CONTEXT {
    // Builds the record and links it (at the tail when asked and the list is not empty, else at the
    // head), with a header map of its own.
    HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, AsyncProcessCallback process, AsyncRecordCallback cleanup,
                     void* userData, bool atTail);
    // The record must have been unlinked by whoever deletes it.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* next;
    uint8_t* resultBuffer; // every byte 0xFF at construction; null for size 0
    void* userData;
    char* url;
    AsyncProcessCallback process;
    AsyncRecordCallback cleanup;
    AsyncRecordCallback perFrame;
    bool active;
    int32_t status;
    int32_t id;
    int32_t httpStatus;
    int32_t headerMap;
    int32_t reserved;
    int32_t bufferSize;
    int32_t bytesReceived;
    int32_t contentLength;
    bool linkedAtTail; // linked behind the list's records (an event), not in front of them
    // The transfer ended with an error (cut short, refused, timed out): what arrived is not the
    // whole response, whatever its count says.
    bool failed = false;
};

// "HttpMutex": guards the list, the request counter and every record's fields.
Mutex* HttpMutex_Get();

// Posts a finished event from any thread, delivered by the next pump in posting order. The map
// (and the buffer, when 0 or more) is freed after the event has run.
void QueueAsyncEvent(int32_t map, int32_t subtype);
void QueueAsyncEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype);

// The pump, once a frame in the step's asynchronous phase.
void ProcessAsyncRequests();

// Where the pump hands each event: `PerformAsyncEventAll` unless another is installed (null puts it
// back).
using AsyncEventDispatcher = void (*)(int32_t subtype);
void AsyncRequests_SetDispatcher(AsyncEventDispatcher dispatcher);

// The id the next request will take (under the lock).
int32_t AsyncRequests_NextId();
// Where that id is kept, for native libraries that read it themselves (as they were built to).
int32_t* AsyncRequests_NextIdCell();

// Takes the record off the list (under the lock) without its event or cleanup; the caller deletes it.
void RemoveAsyncRequest(HTTP_REQ_CONTEXT* record);
// The record nearest the list's end (the oldest) that the test accepts, or null (under the lock).
HTTP_REQ_CONTEXT* AsyncRequests_FindOldest(bool (*accept)(const HTTP_REQ_CONTEXT* record));

// A record waiting for its turn, linked at the head and with no per-frame work while it waits, is set
// aside so that the pump walks only records with something to do (thousands of requests may wait
// behind a few running ones). It keeps its place: `AsyncRequests_Unpark` links it back where it
// would stand had it stayed, and counting, finding, removing and clearing see it as on the list.
// Both under the lock; unparking a record that is not parked does nothing.
void AsyncRequests_Park(HTTP_REQ_CONTEXT* record);
void AsyncRequests_Unpark(HTTP_REQ_CONTEXT* record);

// Records on the list now (under the lock).
int32_t AsyncRequests_Count();
// Unlinks and deletes every record, running each cleanup without its event (the end of a pass),
// and those whose events are running (a game that ends inside one).
void AsyncRequests_Clear();
