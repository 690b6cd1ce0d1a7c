// Small blocks that cross threads: made on one, freed on another, and the figures the debug
// built-ins read staying true once the threads are quiet.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "foundation/memory/memory_manager.h"
#include "support/pools.h"

namespace {

constexpr uint32_t kClasses[] = {8, 16, 32, 64, 128, 256, 512, 16384};

struct Figures {
    int64_t inUse[8];
    int64_t total[8]; // in use + free: changes only when a class takes a new page
};

Figures Take() {
    Figures f{};
    for (int c = 0; c < 8; ++c) {
        MemoryPoolCounts counts = MemoryManager_GetPoolCounts(kClasses[c]);
        f.inUse[c] = counts.inUse;
        f.total[c] = int64_t{counts.inUse} + counts.freeCount;
    }
    return f;
}

void ExpectSameInUse(const Figures& before, const Figures& after) {
    for (int c = 0; c < 8; ++c) EXPECT_EQ(after.inUse[c], before.inUse[c]) << kClasses[c] << "-byte class";
}

// Each size once per class, with the caller's own byte pattern so that a block handed to two
// owners at once shows.
std::vector<uint8_t*> Make(int count, uint8_t pattern) {
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < count; ++i) {
        size_t size = kClasses[i % 8];
        auto* p = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
        std::memset(p, pattern, size);
        blocks.push_back(p);
    }
    return blocks;
}

bool Intact(const std::vector<uint8_t*>& blocks, uint8_t pattern) {
    for (size_t i = 0; i < blocks.size(); ++i) {
        size_t size = kClasses[i % 8];
        for (size_t b = 0; b < size; ++b)
            if (blocks[i][b] != pattern) return false;
    }
    return true;
}

TEST(MemoryManagerThreads, BlocksFreedOnAnotherThreadComeBackAndTheFiguresStayTrue) {
    SKIP_WITHOUT_POOLS();
    MemoryManager_EnablePools();
    Figures before = Take();
    // Made here, freed on a worker: far more than its cache holds, so most go on by the return lists.
    std::vector<uint8_t*> blocks = Make(8 * 2000, 0x5C);
    Figures during = Take();
    for (int c = 0; c < 8; ++c) EXPECT_EQ(during.inUse[c], before.inUse[c] + 2000) << kClasses[c];
    std::thread worker([&] {
        for (uint8_t* p : blocks) MemoryManager_Free(p);
    });
    worker.join();
    Figures after = Take();
    ExpectSameInUse(before, after);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(after.total[c], during.total[c]) << "nothing lost or counted twice: " << kClasses[c];

    // This thread takes the returned blocks back: no class needs a new page for as many again.
    std::vector<uint8_t*> again = Make(8 * 2000, 0x3A);
    Figures refilled = Take();
    for (int c = 0; c < 8; ++c) EXPECT_EQ(refilled.total[c], during.total[c]) << kClasses[c];
    EXPECT_TRUE(Intact(again, 0x3A));
    for (uint8_t* p : again) MemoryManager_Free(p);
    ExpectSameInUse(before, Take());
}

// Threads pass their blocks round a ring while they keep allocating: each block is freed by a
// thread that did not make it, and none is ever handed to two owners.
TEST(MemoryManagerThreads, ARingOfThreadsFreesEachOthersBlocks) {
    SKIP_WITHOUT_POOLS();
    MemoryManager_EnablePools();
    constexpr int kThreads = 4;
    constexpr int kRounds = 30;
    constexpr int kPerRound = 8 * 150;
    Figures before = Take();
    struct Mailbox {
        std::atomic<std::vector<uint8_t*>*> parcel{nullptr};
    } boxes[kThreads];
    std::atomic<int> corrupt{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto pattern = static_cast<uint8_t>(0x10 + t);
            for (int round = 0; round < kRounds; ++round) {
                auto* mine = new std::vector<uint8_t*>(Make(kPerRound, pattern));
                // Hand them to the next thread once it has taken the previous parcel.
                Mailbox& next = boxes[(t + 1) % kThreads];
                std::vector<uint8_t*>* empty = nullptr;
                while (!next.parcel.compare_exchange_weak(empty, mine, std::memory_order_acq_rel)) {
                    empty = nullptr;
                    std::this_thread::yield();
                }
                // Take this thread's parcel and free it.
                std::vector<uint8_t*>* received = nullptr;
                while ((received = boxes[t].parcel.exchange(nullptr, std::memory_order_acq_rel)) == nullptr)
                    std::this_thread::yield();
                auto sender = static_cast<uint8_t>(0x10 + (t + kThreads - 1) % kThreads);
                if (!Intact(*received, sender)) corrupt.fetch_add(1);
                for (uint8_t* p : *received) MemoryManager_Free(p);
                delete received;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::vector<std::thread>().swap(threads); // its own storage is a block too
    EXPECT_EQ(corrupt.load(), 0);
    ExpectSameInUse(before, Take());
}

// A thread that ends gives its cache back: what it held counts as free, and this thread can have it.
TEST(MemoryManagerThreads, AnEndedThreadsCacheGoesBackToThePools) {
    SKIP_WITHOUT_POOLS();
    MemoryManager_EnablePools();
    std::vector<uint8_t*> kept;
    kept.reserve(8 * 20);
    Figures before = Take();
    std::thread worker([&] {
        std::vector<uint8_t*> blocks = Make(8 * 40, 0x77);
        for (size_t i = 0; i < blocks.size(); ++i) {
            if ((i / 8) % 2 == 0) { // every other block of each class
                MemoryManager_Free(blocks[i]);
            } else {
                kept.push_back(blocks[i]);
            }
        }
    });
    worker.join();
    Figures after = Take();
    for (int c = 0; c < 8; ++c) EXPECT_EQ(after.inUse[c], before.inUse[c] + 20) << kClasses[c];
    for (uint8_t* p : kept) MemoryManager_Free(p);
    ExpectSameInUse(before, Take());
    MemoryManager_ValidateAllPools("after a thread ended");
    EXPECT_EQ(MemoryManager_CorruptionFlag(), 0);
}

} // namespace
