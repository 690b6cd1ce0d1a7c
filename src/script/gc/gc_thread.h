#pragma once

#include <cstdint>

class CVObjectBase;
struct DeferredReleaseList;

// "GC Thread": frees the objects that a sweep found unreachable, in one batch per sweep, while the
// main thread runs the rest of the frame, and touches in the memory pools' next pages
// (page_prefault.h). It never marks and never reads a live object. Strings
// and arrays that those objects held, whose counts the main thread also changes, are released by
// the main thread afterwards (`GC_ProcessFreeLists`), together with the member slots and the
// recycled records the thread gathered. With no batch and no page to touch in, the thread sleeps
// until a hand-over, a queued page or its stop wakes it.

// Starts the thread once (the package loader calls it when the global object exists).
void GC_StartThread();
// Waits for the batch in hand, stops the thread, joins it and frees its record; the lists it
// left are taken back at once.
void GC_StopThread();
bool GC_IsThreadRunning();
// When the package goes: the thread stops, what it left is taken back and its record starts
// again, the batch's storage given back (the collector's pending work was taken back before).
void GC_ResetThreadState();
// Tells the thread the game's current frame rate, by which it paces its wake-ups while it has work
// (every step).
void GC_PublishFrameRate();

// The sweep's side of the hand-over: objects out of the table, appended one by one, then handed
// over whole. Appending is allowed only while no batch is in hand.
void GC_AppendDeferredObject(CVObjectBase* object);
void GC_AppendDeferredObjects(CVObjectBase* const* objects, int32_t count);
int32_t GC_GetDeferredObjectCount();
// Hands the appended objects to the thread; false (and the thread's collection time reads 0) when
// there were none.
bool GC_HandOverDeferred();
// A batch is in hand while the thread has not finished it.
bool GC_IsHandOverPending();
// Waits, asleep, until the thread has finished the batch in hand; what the thread left is then
// the main thread's to read.
void GC_WaitForThread();
// On the main thread, after the batch is finished: the thread's recycled records join the
// recycling lists, the deferred strings and arrays are released, the arrays deleted and the
// member slots given back.
void GC_ProcessFreeLists();
// The same, but releasing at most one slice of the deferred strings and arrays (the rest waits for
// the coming calls, and the arrays to delete with it), unless so many wait that all go now; the
// arrays to delete go to the thread once no value waits, which deletes them before it frees its
// next batch. For a sweep whose dead go to the thread next: the thread adds to what waits. A sweep
// that frees on the main thread must take all back first (`GC_ProcessFreeLists`): it may delete an
// array that a waiting value refers to.
void GC_ProcessFreeListsSliced();
// Strings and arrays that the thread's frees left and the main thread has not released yet.
int32_t GC_GetWaitingReleaseCount();

// On the thread: frees one handed object, deferring its strings and arrays to the list.
void GC_FreeDeferredObject(CVObjectBase* object, bool keepMap, DeferredReleaseList* list);

// The thread's last loop in microseconds ("collection_time").
int32_t GC_GetThreadCollectionTime();
