#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "game/start/path_allow_list.h"

namespace {

// Entries are added while other threads match (the save thread of asynchronous buffer groups
// resolves paths while the game thread adds entries): every entry a matcher can see is whole, and
// nothing added is lost.
TEST(PathAllowListThreads, AddingWhileMatching) {
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 200;
    std::atomic<bool> writing{true};
    std::atomic<int> matches{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([w] {
            for (int i = 0; i < kPerWriter; ++i)
                PathAllowList_Add(SaveAllowList, ("/allowed/" + std::to_string(w) + "/" + std::to_string(i)).c_str(), i % 2 == 0);
        });
    }
    std::thread reader([&] {
        while (writing.load()) {
            if (PathAllowList_Matches(SaveAllowList, "/allowed/0/0/file")) matches.fetch_add(1);
            EXPECT_FALSE(PathAllowList_Matches(SaveAllowList, "/elsewhere/file"));
        }
    });
    for (std::thread& t : threads) t.join();
    writing.store(false);
    reader.join();

    int count = 0;
    for (const PathAllowListNode* node = PathAllowList_Head(SaveAllowList); node != nullptr; node = node->next) ++count;
    EXPECT_EQ(count, kWriters * kPerWriter);
    EXPECT_TRUE(PathAllowList_Matches(SaveAllowList, "/allowed/3/198/x"));
    EXPECT_TRUE(PathAllowList_Matches(SaveAllowList, "/ALLOWED/3/199"));
    PathAllowList_Clear(SaveAllowList);
}

} // namespace
