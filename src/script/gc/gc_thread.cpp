#include "script/gc/gc_thread.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "foundation/memory/page_prefault.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/thread.h"
#include "foundation/run/timing.h"
#include "foundation/support_helpers.h"
#include "foundation/text/console.h"
#include "script/gc/deferred_release_list.h"
#include "script/gc/grow_doubling.h"
#include "script/gc/object_base.h"
#include "script/gc/object_creation.h"

namespace {

// The collector thread's record. The main thread starts and stops the thread and builds the
// batch, which it writes before it raises `requested`; the thread reads the batch after it sees
// `requested` above `done`, and writes what it leaves (the releases and the recycled records)
// before it raises `done`, which the main thread reads and empties after it sees `done` catch up.
// A main thread waiting for that sleeps on `done` (a futex), which the thread wakes as it raises it.
struct CollectorThreadState {
    Thread* thread = nullptr;
    // The batch, in blocks of kBatchBlockEntries kept from batch to batch: a batch that grows
    // (an older collection's sweep gathers one over many steps) takes a new block, never moving
    // the entries it has, which a list grown by doubling copied inside a step (milliseconds at a
    // few hundred thousand entries).
    CVObjectBase*** blocks = nullptr;
    int32_t blockCount = 0;
    int32_t blockCapacity = 0;
    int32_t deferredCount = 0;
    int32_t handedCount = 0;
    // The releases waiting after the last take-back, and what a batch adds, smoothed.
    int32_t waitingAfterTakeBack = 0;
    int64_t releaseRate = 0;
    // What the thread leaves.
    DeferredReleaseList releases = {};
    // The arrays and blocks of earlier batches whose values the main thread has released: the
    // thread deletes them before it frees the next batch (deleting them on the main thread took a
    // microsecond each there, the objects' memory having last been the thread's).
    DeferredReleaseList deletes = {};
    CVObjectBase* recycledHeads[OBJECT_KIND_COUNT] = {};
    CVObjectBase* recycledTails[OBJECT_KIND_COUNT] = {};
    std::atomic<uint32_t> requested{0};
    std::atomic<uint32_t> done{0};
    std::atomic<int32_t> collectionTime{0};
    // The game's frame rate as the main thread last saw it; the thread paces itself by it without
    // reading the frame timer that the main thread writes.
    std::atomic<double> frameRate{30.0};
    // Rung when there is work for a thread that has none (a batch handed over, a block queued to
    // touch in) and when it is to stop: with nothing to do the thread parks on it rather than wake
    // each frame, so that an idle game leaves its core alone.
    std::atomic<uint32_t> bell{0};
};
CollectorThreadState g_collectorThread;

void RingBell() {
    g_collectorThread.bell.fetch_add(1);
    g_collectorThread.bell.notify_one();
}

constexpr int32_t kBatchBlockShift = 13;
constexpr int32_t kBatchBlockEntries = 1 << kBatchBlockShift;

CVObjectBase*& BatchEntry(int32_t index) {
    return g_collectorThread.blocks[index >> kBatchBlockShift][index & (kBatchBlockEntries - 1)];
}

bool Pending() {
    return g_collectorThread.done.load(std::memory_order_acquire) < g_collectorThread.requested.load(std::memory_order_acquire);
}

void FreeBatch() {
    DeferredRelease_DeleteArrays(&g_collectorThread.deletes);
    for (int32_t i = 0; i < g_collectorThread.handedCount; ++i)
        GC_FreeDeferredObject(BatchEntry(i), false, &g_collectorThread.releases);
    g_collectorThread.done.fetch_add(1, std::memory_order_release);
    g_collectorThread.done.notify_all();
}

// Wakes about once a frame while there is work, frees the batch in hand as soon as it sees one,
// and adapts its sleep so that it neither spins nor oversleeps a frame; parks while there is none.
int GCThread_Main(Thread* thread) {
    int64_t previousStart = -1;
    int64_t deadline = -1;
    int64_t sleepEstimate = -1;
    while (!Thread_StopRequested(thread)) {
        // Read before the work is looked for: a ring after it is then never missed.
        const uint32_t rung = g_collectorThread.bell.load();
        bool pending = Pending();
        if (!pending && PagePrefault_Waiting() == 0 && !Thread_StopRequested(thread)) {
            g_collectorThread.bell.wait(rung);
            continue;
        }
        int64_t now = Timing_Time();
        if (previousStart >= 0) {
            double fps = g_collectorThread.frameRate.load(std::memory_order_relaxed);
            int64_t period = 1000000 / std::max<int64_t>(1, static_cast<int64_t>(fps));
            int64_t allowance = pending ? std::min(now - previousStart, period) : period;
            deadline = now + std::min<int64_t>(allowance, 40000);
        }
        if (pending) FreeBatch();
        // The pools' next pages, touched in here rather than by the frame's first writes to them.
        PagePrefault_Serve();
        if (deadline >= 0) {
            g_collectorThread.collectionTime.store(static_cast<int32_t>(Timing_Time() - now), std::memory_order_relaxed);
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
    object->m_recycleNext = g_collectorThread.recycledHeads[kind];
    object->m_scope = nullptr;
    if (g_collectorThread.recycledHeads[kind] != nullptr) g_collectorThread.recycledHeads[kind]->m_scope = object;
    g_collectorThread.recycledHeads[kind] = object;
    if (g_collectorThread.recycledTails[kind] == nullptr) g_collectorThread.recycledTails[kind] = object;
}

} // namespace

void GC_PublishFrameRate() {
    g_collectorThread.frameRate.store(FrameTimer_GetFPS(&GameSpeedTimer), std::memory_order_relaxed);
}

void GC_StartThread() {
    if (g_collectorThread.thread != nullptr) return;
    GC_PublishFrameRate();
    Thread* thread = Thread_New();
    if (!Thread_Start(thread, GCThread_Main, nullptr, "GC Thread", THREAD_PRIORITY_NORMAL)) {
        ErrorConsole->Output("Unable to start the GC Thread\n");
        Thread_StopAndDelete(thread);
        return;
    }
    g_collectorThread.thread = thread;
    PagePrefault_SetQueuedHook(RingBell);
}

void GC_StopThread() {
    if (g_collectorThread.thread == nullptr) return;
    GC_WaitForThread();
    PagePrefault_SetQueuedHook(nullptr);
    Thread_RequestStop(g_collectorThread.thread);
    RingBell();
    Thread_StopAndDelete(g_collectorThread.thread);
    g_collectorThread.thread = nullptr;
    GC_ProcessFreeLists();
}

void GC_ResetThreadState() {
    GC_StopThread();
    // (Without a thread, a batch in hand is freed here.)
    GC_ProcessFreeLists();
    DeferredRelease_Free(&g_collectorThread.releases);
    DeferredRelease_Free(&g_collectorThread.deletes);
    for (int32_t i = 0; i < g_collectorThread.blockCount; ++i) MemoryManager_Free(g_collectorThread.blocks[i]);
    MemoryManager_Free(g_collectorThread.blocks);
    g_collectorThread.blocks = nullptr;
    g_collectorThread.blockCount = 0;
    g_collectorThread.blockCapacity = 0;
    g_collectorThread.handedCount = 0;
    g_collectorThread.waitingAfterTakeBack = 0;
    g_collectorThread.releaseRate = 0;
    g_collectorThread.requested.store(0, std::memory_order_relaxed);
    g_collectorThread.done.store(0, std::memory_order_relaxed);
    g_collectorThread.collectionTime.store(0, std::memory_order_relaxed);
    g_collectorThread.frameRate.store(30.0, std::memory_order_relaxed);
}

bool GC_IsThreadRunning() { return g_collectorThread.thread != nullptr; }

void GC_AppendDeferredObject(CVObjectBase* object) {
    CollectorThreadState& t = g_collectorThread;
    if (t.deferredCount >= t.blockCount * kBatchBlockEntries) {
        if (!GC_GrowDoubling(&t.blocks, &t.blockCapacity, t.blockCount, 4)) return;
        auto* block = static_cast<CVObjectBase**>(
            MEMORY_ALLOC(static_cast<size_t>(kBatchBlockEntries) * sizeof(CVObjectBase*)));
        if (block == nullptr) return;
        t.blocks[t.blockCount++] = block;
    }
    BatchEntry(t.deferredCount++) = object;
}

void GC_AppendDeferredObjects(CVObjectBase* const* objects, int32_t count) {
    CollectorThreadState& t = g_collectorThread;
    for (int32_t i = 0; i < count;) {
        if (t.deferredCount >= t.blockCount * kBatchBlockEntries) {
            GC_AppendDeferredObject(objects[i++]);
            continue;
        }
        // What is left of the block the next entry falls in.
        int32_t room = kBatchBlockEntries - (t.deferredCount & (kBatchBlockEntries - 1));
        int32_t n = std::min(room, count - i);
        std::memcpy(&BatchEntry(t.deferredCount), objects + i, static_cast<size_t>(n) * sizeof(CVObjectBase*));
        t.deferredCount += n;
        i += n;
    }
}

int32_t GC_GetDeferredObjectCount() { return g_collectorThread.deferredCount; }

bool GC_HandOverDeferred() {
    if (g_collectorThread.deferredCount == 0 && g_collectorThread.deletes.arrayCount == 0 &&
        g_collectorThread.deletes.blockCount == 0) {
        g_collectorThread.collectionTime.store(0, std::memory_order_relaxed);
        return false;
    }
    g_collectorThread.handedCount = g_collectorThread.deferredCount;
    g_collectorThread.requested.fetch_add(1, std::memory_order_seq_cst);
    RingBell();
    return true;
}

bool GC_IsHandOverPending() { return Pending(); }

void GC_WaitForThread() {
    for (;;) {
        uint32_t done = g_collectorThread.done.load(std::memory_order_acquire);
        if (done >= g_collectorThread.requested.load(std::memory_order_acquire)) return;
        // Without a thread (it failed to start, or was stopped) the batch is freed here.
        if (g_collectorThread.thread == nullptr) {
            FreeBatch();
            continue;
        }
        // Asleep rather than yielding in a loop, which spent the main thread's processor time
        // (and, on a busy machine, the core the thread was waiting for) while the thread freed.
        g_collectorThread.done.wait(done, std::memory_order_acquire);
    }
}

namespace {

// The deferred values a sliced take-back releases, and the backlog past which it releases them all.
constexpr int32_t kReleaseSlice = 8192;
constexpr int32_t kReleaseBacklog = 262144;

void TakeBackFinishedBatch(bool sliced) {
    GC_WaitForThread();
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        Objects_SpliceRecycled(kind, g_collectorThread.recycledHeads[kind], g_collectorThread.recycledTails[kind]);
        g_collectorThread.recycledHeads[kind] = nullptr;
        g_collectorThread.recycledTails[kind] = nullptr;
    }
    DeferredReleaseList* releases = &g_collectorThread.releases;
    int32_t waiting = DeferredRelease_Waiting(releases);
    // A slice keeps ahead of what the batches add, smoothed over the last few: a fixed slice
    // smaller than a frame's garbage leaves a backlog that grows until it all goes in one step.
    int64_t added = std::max(0, waiting - g_collectorThread.waitingAfterTakeBack);
    g_collectorThread.releaseRate += (added - g_collectorThread.releaseRate) / 8;
    int64_t slice = std::max<int64_t>(kReleaseSlice, g_collectorThread.releaseRate * 5 / 4);
    bool all = !sliced || waiting > kReleaseBacklog;
    const auto limit = all ? INT32_MAX : static_cast<int32_t>(std::min<int64_t>(slice, INT32_MAX));
    if (DeferredRelease_ReleaseValues(releases, limit)) {
        if (sliced) {
            DeferredRelease_MoveArrays(releases, &g_collectorThread.deletes);
        } else {
            DeferredRelease_DeleteArrays(&g_collectorThread.deletes);
            DeferredRelease_DeleteArrays(releases);
        }
    }
    g_collectorThread.waitingAfterTakeBack = DeferredRelease_Waiting(releases);
    g_collectorThread.deferredCount = 0;
}

} // namespace

void GC_ProcessFreeLists() { TakeBackFinishedBatch(false); }
void GC_ProcessFreeListsSliced() { TakeBackFinishedBatch(true); }

int32_t GC_GetWaitingReleaseCount() { return DeferredRelease_Waiting(&g_collectorThread.releases); }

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

int32_t GC_GetThreadCollectionTime() { return g_collectorThread.collectionTime.load(std::memory_order_relaxed); }
