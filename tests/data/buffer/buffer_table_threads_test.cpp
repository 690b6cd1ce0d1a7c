#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

#include "buffer_test_support.h"

namespace {

// Engine threads create and free buffers while the game thread looks them up: every creator gets
// its own slot and finds its own buffer there, however the table grows meanwhile.
TEST_F(BufferTableTest, ConcurrentCreationGivesDistinctSlots) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 300;
    std::atomic<bool> done{false};
    std::vector<std::vector<int32_t>> made(kThreads);
    // Lookups only: the buffers themselves belong to the threads that made them.
    std::thread reader([&] {
        while (!done.load()) {
            int32_t length = 0;
            int32_t live = Buffer_CountLive(&length);
            EXPECT_LE(live, length);
            for (int32_t i = 0; i < length; ++i) Buffer_Get(i);
        }
    });
    std::vector<std::thread> creators;
    for (int t = 0; t < kThreads; ++t) {
        creators.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                int32_t index = Buffer_Create(16 + t, BUFFER_FIXED, 1);
                ASSERT_GE(index, 0);
                IBuffer* b = Buffer_Get(index);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(b->size, 16 + t);
                b->Poke(0, BUFFER_U8, BufferValue_FromInteger(BUFFER_U8, t));
                if (i % 3 == 0) {
                    Buffer_Free(index);
                } else {
                    made[t].push_back(index);
                }
            }
        });
    }
    for (auto& c : creators) c.join();
    done = true;
    reader.join();

    std::set<int32_t> all;
    for (int t = 0; t < kThreads; ++t) {
        for (int32_t index : made[t]) {
            EXPECT_TRUE(all.insert(index).second) << index;
            IBuffer* b = Buffer_Get(index);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->size, 16 + t);
            EXPECT_EQ(b->data[0], t);
        }
    }
    EXPECT_EQ(Buffer_CountLive(nullptr), static_cast<int32_t>(all.size()));
}

} // namespace
