#include <gtest/gtest.h>
#include <vector>

#include "foundation/containers/hash_map.h"

namespace {

using Map = CHashMap<int32_t, int32_t>;

std::vector<int32_t> Values(const Map& map) {
    std::vector<int32_t> values;
    for (const auto& element : map) values.push_back(element.value);
    return values;
}

// Iteration runs through the buckets in order and each bucket from its first node to its last.
TEST(HashMap, IteratesBucketsInOrderThenInsertionOrder) {
    Map map(4);
    EXPECT_EQ(map.BucketCount(), 4u);
    map.Insert(5, 50); // bucket 1
    map.Insert(2, 20); // bucket 2
    map.Insert(1, 10); // bucket 1
    map.Insert(8, 80); // bucket 0
    map.Insert(6, 60); // bucket 2
    EXPECT_EQ(map.Count(), 5);
    EXPECT_EQ(Values(map), (std::vector<int32_t>{80, 50, 10, 20, 60}));
    EXPECT_EQ(map.BucketAt(3).first, nullptr);

    // Removing a bucket's first and last nodes hands the ends to their neighbours; a new node then
    // goes to the bucket's last end again.
    EXPECT_TRUE(map.Delete(5));
    EXPECT_TRUE(map.Delete(6));
    map.Insert(9, 90);
    EXPECT_EQ(Values(map), (std::vector<int32_t>{80, 10, 90, 20}));
    EXPECT_EQ(map.Count(), 4);
    EXPECT_FALSE(map.Delete(77));
    EXPECT_EQ(map.Count(), 4);
}

TEST(HashMap, EqualKeysStandSideBySide) {
    Map map(256);
    map.Insert(300, 1);
    map.Insert(44, 5); // same bucket (300 AND 255 = 44)
    map.Insert(300, 2);
    EXPECT_EQ(map.Count(), 3);
    ASSERT_NE(map.Find(300), nullptr);
    EXPECT_EQ(map.Find(300)->value, 1) << "the one inserted first";
    Map::Element* second = Map::FindNext(map.Find(300));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->value, 2);
    EXPECT_EQ(Map::FindNext(second), nullptr);

    EXPECT_TRUE(map.Delete(300));
    EXPECT_EQ(map.Find(300)->value, 2) << "delete took the first one";
    EXPECT_EQ(Values(map), (std::vector<int32_t>{5, 2}));
}

// Growing keeps every node and each key's nodes in the order they came; the keys spread over the
// new buckets by their low bits.
TEST(HashMap, RehashKeepsTheNodesOfAKeyInOrder) {
    Map map(2);
    for (int32_t key : {1, 3, 5, 1, 7, 2, 3}) map.Insert(key, key * 10 + static_cast<int32_t>(map.Count()));
    map.Rehash(7);
    EXPECT_EQ(map.BucketCount(), 8u) << "raised to a power of two";
    EXPECT_EQ(map.Count(), 7);
    EXPECT_EQ(Values(map), (std::vector<int32_t>{10, 13, 25, 31, 36, 52, 74}));
    ASSERT_NE(map.Find(3), nullptr);
    EXPECT_EQ(map.Find(3)->value, 31) << "the one inserted first";
    EXPECT_EQ(Map::FindNext(map.Find(3))->value, 36);
    EXPECT_TRUE(map.Delete(1));
    EXPECT_EQ(map.Find(1)->value, 13);
    map.Insert(9, 90); // bucket 1 again, after 13
    EXPECT_EQ(Values(map), (std::vector<int32_t>{13, 90, 25, 31, 36, 52, 74}));
}

// A walk reads only the span of buckets that hold nodes: every node is still reached as nodes
// come and go at both ends of a large table, after it empties, after a clear and after a rehash.
TEST(HashMap, WalksReachEveryNodeAsTheOccupiedSpanMoves) {
    Map map(256);
    EXPECT_EQ(map.First(), nullptr);
    map.Insert(200, 1);
    map.Insert(10, 2);
    map.Insert(255, 3);
    EXPECT_EQ(Values(map), (std::vector<int32_t>{2, 1, 3}));
    EXPECT_TRUE(map.Delete(10));
    EXPECT_TRUE(map.Delete(255));
    map.Insert(0, 4);
    EXPECT_EQ(Values(map), (std::vector<int32_t>{4, 1}));
    EXPECT_TRUE(map.Delete(0));
    EXPECT_TRUE(map.Delete(200));
    EXPECT_EQ(map.First(), nullptr) << "empty again";
    map.Insert(128, 5); // the span starts afresh at the first node of an empty map
    map.Insert(3, 6);
    map.Insert(250, 7);
    EXPECT_EQ(Values(map), (std::vector<int32_t>{6, 5, 7}));
    map.Clear();
    EXPECT_EQ(Values(map), std::vector<int32_t>{});
    map.Insert(64, 8);
    map.Insert(511, 9); // bucket 255
    map.Rehash(512);    // 511 moves to the new last bucket, past the old span
    EXPECT_EQ(Values(map), (std::vector<int32_t>{8, 9}));
    map.Insert(300, 10);
    EXPECT_EQ(Values(map), (std::vector<int32_t>{8, 10, 9}));
    EXPECT_EQ(map.Count(), 3);
}

std::vector<int32_t> g_disposed;
void Dispose(int32_t* value) { g_disposed.push_back(*value); }

// A count that is not a power of two is raised by default; kept as asked, its mask is count - 1,
// so keys spread over the buckets whose index fits that mask and iteration still covers them all.
TEST(HashMap, ExactBucketCountsKeepTheirMask) {
    EXPECT_EQ(Map(100).BucketCount(), 128u);
    Map map(100, nullptr, Map::BucketRule::Exact);
    EXPECT_EQ(map.BucketCount(), 100u);
    for (int32_t key = 0; key < 300; ++key) map.Insert(key, key);
    EXPECT_EQ(map.Count(), 300);
    std::vector<int32_t> values = Values(map);
    ASSERT_EQ(values.size(), 300u);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 4) << "keys 0, 4, 8, ... share bucket 0 (key AND 99)";
    EXPECT_EQ(map.BucketAt(4).first, nullptr) << "no key lands in bucket 4 with mask 99";
    EXPECT_EQ(map.Find(299)->value, 299);
}

TEST(HashMap, DeleterDisposesOfDeletedAndClearedValues) {
    g_disposed.clear();
    {
        Map map(8, Dispose);
        map.Insert(1, 100);
        map.Insert(9, 900);
        map.Insert(2, 200);
        map.Delete(9);
        EXPECT_EQ(g_disposed, std::vector<int32_t>{900});
    }
    EXPECT_EQ(g_disposed, (std::vector<int32_t>{900, 100, 200})) << "the rest at destruction, in map order";
}

TEST(HashMap, UnsignedKeysUseTheirLowBits) {
    CHashMap<uint32_t, const char*> map(16);
    map.Insert(0xCADBBE3Du, "abc");
    map.Insert(0xFFFFFFF0u, "top");
    EXPECT_STREQ(map.Find(0xCADBBE3Du)->value, "abc");
    EXPECT_EQ(map.First()->Key(), 0xFFFFFFF0u) << "bucket 0 comes first";
}

} // namespace
