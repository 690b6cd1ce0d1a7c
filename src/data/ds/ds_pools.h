#pragma once

#include <cstdint>

#include "data/ds/ds_kind.h"
#include "foundation/run/mutex.h"

class CDS_Map;
class CDS_List;

// Every data structure is addressed by its kind and an index into that kind's pool. A pool is an
// array of pointers (null = free slot), the number of slots handed out so far (freed ones
// included) and the number allocated; neither number ever shrinks. A new structure takes the
// lowest free slot, so a game that creates and destroys structures keeps small indexes.
struct DsPool {
    void** slots;
    int32_t count;
    int32_t capacity;
    // Every slot below it is taken: the search for a free one starts there, so that structures
    // made in bursts (an event map per network message) do not walk every live one.
    int32_t firstFree;
};

// The pool of a kind (1 to 6), or null for any other number.
DsPool* DsPool_Get(int32_t kind);
// Index allocation: the first free slot below the count, else the slot at the count (the array
// starts at 16 pointers and doubles when full). The slot stays null until the caller stores its structure.
// -1 only when the array cannot grow.
int32_t DsPool_AllocIndex(DsPool* pool);
// Empties a slot (its structure is the caller's to free): every slot is emptied through here.
void DsPool_Clear(DsPool* pool, int32_t index);
// The structure at the index, or null for an index outside the allocated slots or a free slot.
void* DsPool_At(const DsPool* pool, int32_t index);
// Live structures of the pool (its non-free slots below the count).
int32_t DsPool_CountLive(const DsPool* pool);
// The structure at an index that scripts may use: null unless 0 <= index < count and the slot is
// taken (slots between the count and the capacity were never handed out).
void* DsPool_Live(const DsPool* pool, int32_t index);

// "DsMutex": one re-entrant lock for the process, made on first use. It guards the map and list
// pools and the content of every map: worker threads build asynchronous event maps while the game
// thread runs scripts, and the collector marks what the structures hold under it. Grids, stacks,
// queues and priority queues belong to the game thread and are never locked.
Mutex* DsMutex_Get();
void DsMutex_Lock();
void DsMutex_Unlock();
class DsMutexGuard {
public:
    DsMutexGuard() { DsMutex_Lock(); }
    ~DsMutexGuard() { DsMutex_Unlock(); }
    DsMutexGuard(const DsMutexGuard&) = delete;
    DsMutexGuard& operator=(const DsMutexGuard&) = delete;
};

// The tolerance of every value comparison inside a data structure: map keys, finds by value,
// minimum and maximum, sorting. 1e-8 at start; the setter keeps the absolute value. Worker threads
// that build maps read it while a script may set it, so it is kept atomically.
double DS_GetPrecision();
void DS_SetPrecision(double precision);
void DS_ResetPrecision();

// Map-pool services for engine code on any thread.
// Null for an index below 0 or past the allocated slots, or a free slot.
CDS_Map* DS_GetMap(int32_t index);
// Stores a new map or list the caller made in a new slot of its pool, under "DsMutex": its index,
// or -1, the structure deleted, when the pool cannot grow.
int32_t DS_AddMap(CDS_Map* map);
int32_t DS_AddList(CDS_List* list);

// The runtime error of every data-structure index that names no structure.
void DS_ReportBadIndex();

// Pool services for other subsystems. None takes "DsMutex"; the callers run on the game thread
// or hold the lock themselves.
//
// The list at the index; an index that names no list is reported as a bad index and gives null.
CDS_List* DS_GetList(int32_t index);
// A pool's slot array (null until the pool's first structure; free slots are null), with the
// number of indexes handed out in `count`, for walks over every structure of a kind.
void** DS_GetGridPool(int32_t* count);
void** DS_GetPriorityPool(int32_t* count);
void** DS_GetQueuePool(int32_t* count);
void** DS_GetStackPool(int32_t* count);
// Live structures of a kind, with the number of indexes handed out in `slots` (the resource
// report prints the first and records both).
int32_t DS_CountLists(int32_t* slots);
int32_t DS_CountMaps(int32_t* slots);
int32_t DS_CountQueues(int32_t* slots);
int32_t DS_CountGrids(int32_t* slots);
int32_t DS_CountPriorities(int32_t* slots);
int32_t DS_CountStacks(int32_t* slots);
// A new grid of that size (every cell the real 0) in the grid pool: its index, or -1 when the
// pool cannot grow.
int32_t DS_CreateGrid(int32_t width, int32_t height);

// Destroy a map or a list by index with the nested structures its values are marked as; the slot
// becomes free. An index below 0 or at or above the pool's count is reported as a bad index; a free
// slot below the count is accepted silently, as destroying twice is common in game code.
void DS_DestroyMap(int32_t index);
void DS_DestroyList(int32_t index);
