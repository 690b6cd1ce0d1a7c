#include "script/gc/gc_thread.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "foundation/console.h"
#include "foundation/support_helpers.h"
#include "foundation/thread.h"
#include "foundation/timing.h"
#include "foundation/frame_timer.h"
#include "foundation/memory_manager.h"
#include "script/gc/deferred_release_list.h"
#include "script/gc/grow_doubling.h"
#include "script/gc/object_base.h"
#include "script/gc/object_creation.h"

namespace {

// The collector thread's record. The main thread starts and stops the thread and builds the
// batch, which it writes before it raises `requested`; the thread reads the batch after it sees
// `requested` above `done`, and writes what it leaves (the releases and the recycled records)
// before it raises `done`, which the main thread reads and empties after it sees `done` catch up.
struct CollectorThreadState {
    Thread* thread = nullptr;
    // The batch.
    CVObjectBase** deferred = nullptr;
    int32_t deferredCount = 0;
    int32_t deferredCapacity = 0;
    int32_t handedCount = 0;
    // What the thread leaves.
    DeferredReleaseList releases = {};
    CVObjectBase* recycledHeads[OBJECT_KIND_COUNT] = {};
    CVObjectBase* recycledTails[OBJECT_KIND_COUNT] = {};
    std::atomic<uint32_t> requested{0};
    std::atomic<uint32_t> done{0};
    std::atomic<int32_t> collectionTime{0};
    // The game's frame rate as the main thread last saw it; the thread paces itself by it without
    // reading the frame timer that the main thread writes.
    std::atomic<double> frameRate{30.0};
};
CollectorThreadState g_gcThread;

bool Pending() {
    return g_gcThread.done.load(std::memory_order_acquire) < g_gcThread.requested.load(std::memory_order_acquire);
}

void FreeBatch() {
    for (int32_t i = 0; i < g_gcThread.handedCount; ++i)
        GC_FreeDeferredObject(g_gcThread.deferred[i], false, &g_gcThread.releases);
    g_gcThread.done.fetch_add(1, std::memory_order_release);
}

// Wakes about once a frame, frees the batch in hand as soon as it sees one, and adapts its sleep
// so that it neither spins nor oversleeps a frame.
int GCThread_Main(Thread* thread) {
    int64_t previousStart = -1;
    int64_t deadline = -1;
    int64_t sleepEstimate = -1;
    while (!Thread_StopRequested(thread)) {
        int64_t now = Timing_Time();
        bool pending = Pending();
        if (previousStart >= 0) {
            double fps = g_gcThread.frameRate.load(std::memory_order_relaxed);
            int64_t period = 1000000 / std::max<int64_t>(1, static_cast<int64_t>(fps));
            int64_t allowance = pending ? std::min(now - previousStart, period) : period;
            deadline = now + std::min<int64_t>(allowance, 40000);
        }
        if (pending) FreeBatch();
        if (deadline >= 0) {
            g_gcThread.collectionTime.store(static_cast<int32_t>(Timing_Time() - now), std::memory_order_relaxed);
            int64_t remaining = deadline - Timing_Time();
            if (sleepEstimate < 0) {
                sleepEstimate = 0;
            } else if (static_cast<double>(sleepEstimate) > static_cast<double>(remaining) * 0.7) {
                sleepEstimate = static_cast<int64_t>(static_cast<double>(remaining) * 0.7);
            } else {
                sleepEstimate += static_cast<int64_t>(static_cast<double>(remaining - sleepEstimate) * 0.02);
            }
            if (sleepEstimate < 0) sleepEstimate = 0;
            Timing_Wait(sleepEstimate, false);
        }
        previousStart = now;
    }
    return 0;
}

void PushThreadRecycled(CVObjectBase* object) {
    int32_t kind = object->m_kind;
    object->m_recycleNext = g_gcThread.recycledHeads[kind];
    object->m_scope = nullptr;
    if (g_gcThread.recycledHeads[kind] != nullptr) g_gcThread.recycledHeads[kind]->m_scope = object;
    g_gcThread.recycledHeads[kind] = object;
    if (g_gcThread.recycledTails[kind] == nullptr) g_gcThread.recycledTails[kind] = object;
}

} // namespace

void GC_PublishFrameRate() {
    g_gcThread.frameRate.store(FrameTimer_GetFPS(&GameSpeedTimer), std::memory_order_relaxed);
}

void GC_StartThread() {
    if (g_gcThread.thread != nullptr) return;
    GC_PublishFrameRate();
    Thread* thread = Thread_New();
    if (!Thread_Start(thread, GCThread_Main, nullptr, "GC Thread", THREAD_PRIORITY_NORMAL)) {
        ErrorConsole->Output("Unable to start the GC Thread\n");
        Thread_StopAndDelete(thread);
        return;
    }
    g_gcThread.thread = thread;
}

void GC_StopThread() {
    if (g_gcThread.thread == nullptr) return;
    GC_WaitForThread();
    Thread_StopAndDelete(g_gcThread.thread);
    g_gcThread.thread = nullptr;
    GC_ProcessFreeLists();
}

void GC_ResetThreadState() {
    GC_StopThread();
    // (Without a thread, a batch in hand is freed here.)
    GC_ProcessFreeLists();
    DeferredRelease_Free(&g_gcThread.releases);
    MemoryManager_Free(g_gcThread.deferred);
    g_gcThread.deferred = nullptr;
    g_gcThread.deferredCapacity = 0;
    g_gcThread.handedCount = 0;
    g_gcThread.requested.store(0, std::memory_order_relaxed);
    g_gcThread.done.store(0, std::memory_order_relaxed);
    g_gcThread.collectionTime.store(0, std::memory_order_relaxed);
    g_gcThread.frameRate.store(30.0, std::memory_order_relaxed);
}

bool GC_IsThreadRunning() { return g_gcThread.thread != nullptr; }

void GC_AppendDeferredObject(CVObjectBase* object) {
    if (!GC_GrowDoubling(&g_gcThread.deferred, &g_gcThread.deferredCapacity, g_gcThread.deferredCount)) return;
    g_gcThread.deferred[g_gcThread.deferredCount++] = object;
}

int32_t GC_GetDeferredObjectCount() { return g_gcThread.deferredCount; }

bool GC_HandOverDeferred() {
    if (g_gcThread.deferredCount == 0) {
        g_gcThread.collectionTime.store(0, std::memory_order_relaxed);
        return false;
    }
    g_gcThread.handedCount = g_gcThread.deferredCount;
    g_gcThread.requested.fetch_add(1, std::memory_order_release);
    return true;
}

bool GC_IsHandOverPending() { return Pending(); }

void GC_WaitForThread() {
    while (Pending()) {
        // Without a thread (it failed to start, or was stopped) the batch is freed here.
        if (g_gcThread.thread == nullptr) {
            FreeBatch();
            continue;
        }
        std::this_thread::yield();
    }
}

void GC_ProcessFreeLists() {
    GC_WaitForThread();
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        Objects_SpliceRecycled(kind, g_gcThread.recycledHeads[kind], g_gcThread.recycledTails[kind]);
        g_gcThread.recycledHeads[kind] = nullptr;
        g_gcThread.recycledTails[kind] = nullptr;
    }
    DeferredRelease_Process(&g_gcThread.releases);
    g_gcThread.deferredCount = 0;
}

void GC_FreeDeferredObject(CVObjectBase* object, bool keepMap, DeferredReleaseList* list) {
    // The sweep took most objects out of the table by their slot alone, leaving these to the thread.
    object->m_tableSlot = -1;
    object->m_generation = 0;
    int32_t kind = object->m_kind;
    object->FreeOnGCThread(keepMap, list);
    if (kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_METHOD ||
        kind == OBJECT_KIND_PROPERTY) {
        // Emptied as the main-thread free leaves a recycled record.
        object->m_className = nullptr;
        object->m_flags = OBJECT_FLAG_EXTENSIBLE;
        PushThreadRecycled(object);
    }
}

int32_t GC_GetThreadCollectionTime() { return g_gcThread.collectionTime.load(std::memory_order_relaxed); }
