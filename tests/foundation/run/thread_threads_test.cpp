/*
 * Runs real threads against the mutex, the thread wrapper, the ring buffer and the memory pools.
 * The thread bodies capture nothing and reach shared data through userData, which points at locals
 * of the test. Thread_StopAndDelete therefore has to come before those locals go away or their
 * final values are checked: it requests the stop and returns once the body has ended.
 */
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include "foundation/containers/ring_buffer.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/mutex.h"
#include "foundation/run/thread.h"

namespace {

TEST(Mutex, IsReentrantAndMustBeUnlockedAsOften) {
    Mutex lock;
    Mutex_Create(&lock, "test");
    ASSERT_TRUE(Mutex_Lock(&lock));
    ASSERT_TRUE(Mutex_Lock(&lock)); // the owner may take it again without blocking

    std::atomic<bool> acquired{false};
    std::atomic<bool> tried{false};
    Thread* other = Thread_New();
    struct Shared {
        Mutex* lock;
        std::atomic<bool>* acquired;
        std::atomic<bool>* tried;
    } shared{&lock, &acquired, &tried};
    ASSERT_TRUE(Thread_Start(
        other,
        [](Thread* t) {
            auto* s = static_cast<Shared*>(t->userData);
            // Stored before the lock attempt, because Mutex_Lock blocks here while the main thread
            // holds the lock.
            s->tried->store(true);
            Mutex_Lock(s->lock);
            s->acquired->store(true);
            Mutex_Unlock(s->lock);
            return 0;
        },
        &shared, "locker", THREAD_PRIORITY_NORMAL));

    while (!tried.load()) Thread_Sleep(1);
    Mutex_Unlock(&lock);
    // Gives the other thread 50 ms to get in, which it could do if one unlock were enough to
    // release two locks.
    Thread_Sleep(50);
    EXPECT_FALSE(acquired.load()) << "still held once";
    Mutex_Unlock(&lock);
    Thread_StopAndDelete(other);
    EXPECT_TRUE(acquired.load());
    Mutex_Destroy(&lock);
}

TEST(Mutex, LazyLocksAgreeOnOneLock) {
    Mutex* holder = nullptr;
    Mutex* first = Mutex_GetLazy(&holder, "lazy");
    EXPECT_EQ(Mutex_GetLazy(&holder, "lazy"), first);
    EXPECT_EQ(holder, first);
    Mutex_Destroy(first);
    std::free(first);
}

TEST(Thread, StopFlagEndsTheBodyAndJoinWaits) {
    std::atomic<int> passes{0};
    Thread* worker = Thread_New();
    ASSERT_TRUE(Thread_Start(
        worker,
        [](Thread* t) {
            auto* count = static_cast<std::atomic<int>*>(t->userData);
            while (!Thread_StopRequested(t)) {
                count->fetch_add(1);
                Thread_Sleep(1);
            }
            return 7;
        },
        &passes, "worker", THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_NE(worker->handle, 0u);
    while (passes.load() < 3) Thread_Sleep(1);
    EXPECT_TRUE(worker->running.load());
    Thread_StopAndDelete(worker);
    int settled = passes.load();
    // At about one pass a millisecond, 10 ms is long enough for a body still running to move the
    // count.
    Thread_Sleep(10);
    EXPECT_EQ(passes.load(), settled) << "the body has ended";
}

TEST(Thread, RunningFlagClearsWhenTheBodyReturns) {
    Thread* worker = Thread_New();
    ASSERT_TRUE(Thread_Start(worker, [](Thread*) { return 0; }, nullptr, "short", 7))
        << "an unknown priority keeps the default";
    // Join waits but leaves the Thread object in place, so its running flag can still be read
    // before it is deleted.
    Thread_Join(worker);
    EXPECT_FALSE(worker->running.load());
    Thread_StopAndDelete(worker);
}

TEST(RingBuffer, OneWriterOneReaderLoseNothing) {
    RingBuffer ring(64);
    constexpr int kBytes = 200000;
    Thread* writer = Thread_New();
    ASSERT_TRUE(Thread_Start(
        writer,
        [](Thread* t) {
            auto* r = static_cast<RingBuffer*>(t->userData);
            int sent = 0;
            while (sent < kBytes) {
                uint8_t chunk[13];
                int n = std::min(13, kBytes - sent);
                // Byte i of the stream is i * 7 modulo 256, so position 37 holds 259 - 256 = 3. As
                // 7 is odd, the pattern repeats only after 256 bytes, more than the ring's 64, so
                // losing or repeating up to a ringful shows.
                for (int i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>((sent + i) * 7);
                // The ring may take only part of the chunk; sent advances by what was taken, and
                // the next chunk is built from there.
                int done = r->Write(chunk, n);
                sent += done;
                if (done == 0) Thread_Sleep(0);
            }
            return 0;
        },
        &ring, "writer", THREAD_PRIORITY_NORMAL));

    int received = 0;
    bool inOrder = true;
    while (received < kBytes) {
        uint8_t chunk[17];
        int n = ring.Read(chunk, 17);
        for (int i = 0; i < n; ++i) inOrder &= chunk[i] == static_cast<uint8_t>((received + i) * 7);
        received += n;
    }
    // The writer's loop does not look at the stop flag; it ends because all its bytes have been
    // sent.
    Thread_StopAndDelete(writer);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.Available(), 0);
}

// Four threads allocating and freeing small blocks at once through the pools.
TEST(MemoryManager, FourThreadsAllocAndFreeCleanly) {
    Thread* workers[4];
    std::atomic<int> failures{0};
    for (Thread*& worker : workers) {
        worker = Thread_New();
        ASSERT_TRUE(Thread_Start(
            worker,
            [](Thread* t) {
                auto* bad = static_cast<std::atomic<int>*>(t->userData);
                std::vector<uint8_t*> held;
                for (int round = 0; round < 20000; ++round) {
                    // Runs through the sizes 1 to 600: round 0 gives 1, round 1 gives 38, and as
                    // 37 and 600 share no factor, 600 rounds in a row hit each size once.
                    size_t size = 1 + static_cast<size_t>(round * 37 % 600);
                    auto* p = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
                    p[0] = static_cast<uint8_t>(size);
                    p[size - 1] = static_cast<uint8_t>(size);
                    held.push_back(p);
                    if (held.size() > 64) {
                        // Once 65 blocks are held, one is freed per round. The last block takes
                        // the freed one's slot, so blocks are not released in the order they were
                        // allocated.
                        uint8_t* q = held[static_cast<size_t>(round) % held.size()];
                        held[static_cast<size_t>(round) % held.size()] = held.back();
                        held.pop_back();
                        MemoryManager_Free(q);
                    }
                }
                for (uint8_t* p : held) {
                    if (p == nullptr) bad->fetch_add(1);
                    MemoryManager_Free(p);
                }
                return 0;
            },
            &failures, "alloc", THREAD_PRIORITY_NORMAL));
    }
    for (Thread* worker : workers) Thread_StopAndDelete(worker);
    EXPECT_EQ(failures.load(), 0);
    // Comes after the workers have ended, so they no longer change the pools during the check.
    MemoryManager_ValidateAllPools("after stress");
}

} // namespace
