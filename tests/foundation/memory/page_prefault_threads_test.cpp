#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "foundation/memory/page_prefault.h"

// A thread serves the queue while the main thread queues blocks and writes into them, as the
// collector thread and a growing pool do: every byte written survives the touching in, and every
// block queued is served.
TEST(PagePrefaultThreads, BlocksWrittenWhileTheyAreTouchedInKeepTheirBytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    constexpr int kBlocks = 64;
    constexpr size_t kPages = 32;
    void* region = mmap(nullptr, kBlocks * kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(region);
    PagePrefault_Serve();

    std::atomic<bool> stop{false};
    std::atomic<int32_t> served{0};
    std::thread server([&] {
        while (!stop.load(std::memory_order_acquire)) served.fetch_add(PagePrefault_Serve(), std::memory_order_relaxed);
        served.fetch_add(PagePrefault_Serve(), std::memory_order_relaxed);
    });
    int32_t queued = 0;
    for (int b = 0; b < kBlocks; ++b) {
        unsigned char* block = bytes + static_cast<size_t>(b) * kPages * page;
        while (!PagePrefault_Queue(block, kPages * page)) std::this_thread::yield();
        ++queued;
        for (size_t p = 0; p < kPages; ++p) block[p * page + (p % 7)] = static_cast<unsigned char>(b + p + 1);
    }
    stop.store(true, std::memory_order_release);
    server.join();
    EXPECT_EQ(served.load(), queued);
    EXPECT_EQ(PagePrefault_Waiting(), 0);
    for (int b = 0; b < kBlocks; ++b) {
        unsigned char* block = bytes + static_cast<size_t>(b) * kPages * page;
        for (size_t p = 0; p < kPages; ++p)
            ASSERT_EQ(block[p * page + (p % 7)], static_cast<unsigned char>(b + p + 1)) << b << " " << p;
    }
    munmap(region, kBlocks * kPages * page);
}
