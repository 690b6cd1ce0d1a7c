#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/containers/key_hash.h"
#include "foundation/containers/probe_hash_map.h"

namespace {

// Keys that carry their own hash: key = hash x 100 + tag, so several keys can share one hash.
struct TaggedKeyTraits {
    static uint32_t Hash(int32_t key) { return static_cast<uint32_t>(key / 100); }
    static bool Equals(int32_t a, int32_t b) { return a == b; }
};
using TaggedMap = CProbeHashMap<int32_t, int32_t, TaggedKeyTraits>;

int32_t Key(uint32_t hash, int32_t tag) { return static_cast<int32_t>(hash) * 100 + tag; }

// The map's slots as keys, -1 for an empty slot.
std::vector<int32_t> Slots(const TaggedMap& map) {
    std::vector<int32_t> slots;
    for (int32_t i = 0; i < map.Size(); ++i) slots.push_back(map.EntryAt(i).hash == 0 ? -1 : map.EntryAt(i).key);
    return slots;
}

TEST(ProbeHashMap, InitSizesTheThresholdInSinglePrecision) {
    for (auto [size, threshold] : std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {8, 4}, {16, 9}, {128, 76}, {1024, 614}}) {
        TaggedMap map(size);
        EXPECT_EQ(map.Size(), size);
        EXPECT_EQ(map.GrowThreshold(), threshold) << size;
        EXPECT_EQ(map.Count(), 0);
    }
    EXPECT_EQ(TaggedMap(100).Size(), 128) << "sizes are powers of two";
}

// Entries with one home stay in insertion order along the run; an entry whose home lies further
// back takes the place of one nearer its own home, which moves on.
TEST(ProbeHashMap, RobinHoodPlacementAndDisplacement) {
    TaggedMap map(8);
    const int32_t e = Key(4, 1), a = Key(2, 1), b = Key(2, 2), c = Key(2, 3);
    map.Insert(e, 40);
    map.Insert(a, 10);
    map.Insert(b, 20);
    EXPECT_EQ(Slots(map), (std::vector<int32_t>{-1, -1, a, b, e, -1, -1, -1}));
    map.Insert(c, 30); // walks 2 (r 0), 3 (r 1), then 4 holds e at distance 0 < 2: c takes it
    EXPECT_EQ(Slots(map), (std::vector<int32_t>{-1, -1, a, b, c, e, -1, -1}));
    EXPECT_EQ(map.DistanceAt(4), 2u);
    EXPECT_EQ(map.DistanceAt(5), 1u);
    for (auto [key, value] : std::vector<std::pair<int32_t, int32_t>>{{a, 10}, {b, 20}, {c, 30}, {e, 40}})
        EXPECT_EQ(*map.FindValue(key), value);
    EXPECT_EQ(map.Find(Key(2, 9)), nullptr) << "same home, absent";
    EXPECT_EQ(map.Find(Key(6, 1)), nullptr) << "empty home";
}

TEST(ProbeHashMap, RunsWrapAroundTheEnd) {
    TaggedMap map(8);
    const int32_t a = Key(7, 1), b = Key(7, 2), c = Key(15, 1);
    map.Insert(a, 1);
    map.Insert(b, 2);
    map.Insert(c, 3);
    EXPECT_EQ(Slots(map), (std::vector<int32_t>{b, c, -1, -1, -1, -1, -1, a}));
    EXPECT_EQ(map.DistanceAt(1), 2u);
    EXPECT_EQ(*map.FindValue(c), 3);
}

// Deleting the first of three entries that share a home moves the other two back by one slot
// each and stops at an entry that sits at its home; no gap or marker is left.
TEST(ProbeHashMap, DeleteShiftsTheRunBack) {
    TaggedMap map(8);
    const int32_t a = Key(2, 1), b = Key(2, 2), c = Key(2, 3), d = Key(5, 1);
    for (int32_t key : {a, b, c, d}) map.Insert(key, key);
    ASSERT_EQ(Slots(map), (std::vector<int32_t>{-1, -1, a, b, c, d, -1, -1}));
    EXPECT_TRUE(map.Delete(a));
    EXPECT_EQ(Slots(map), (std::vector<int32_t>{-1, -1, b, c, -1, d, -1, -1}));
    EXPECT_EQ(map.Count(), 3);
    EXPECT_EQ(map.Find(a), nullptr);
    EXPECT_EQ(*map.FindValue(c), c);
    EXPECT_FALSE(map.Delete(a)) << "absent: nothing changes";
    EXPECT_EQ(map.Count(), 3);

    // A run that wraps shifts back across the end as well.
    TaggedMap wrap(8);
    const int32_t w1 = Key(6, 1), w2 = Key(6, 2), w3 = Key(6, 3), w4 = Key(7, 1);
    for (int32_t key : {w1, w2, w3, w4}) wrap.Insert(key, key);
    ASSERT_EQ(Slots(wrap), (std::vector<int32_t>{w3, w4, -1, -1, -1, -1, w1, w2}));
    wrap.Delete(w2);
    EXPECT_EQ(Slots(wrap), (std::vector<int32_t>{w4, -1, -1, -1, -1, -1, w1, w3}));
}

// A map of 8 holds 5 entries; the sixth insert doubles it first and re-inserts the old entries in
// slot order, so an entry that had wrapped to slot 0 comes before the one at slot 7.
TEST(ProbeHashMap, GrowthReinsertsInSlotOrder) {
    TaggedMap map(8);
    const int32_t first = Key(7, 1), wrapped = Key(23, 1);
    map.Insert(first, 1);
    map.Insert(wrapped, 2);
    map.Insert(Key(1, 1), 3);
    map.Insert(Key(2, 1), 4);
    map.Insert(Key(3, 1), 5);
    ASSERT_EQ(map.Size(), 8);
    ASSERT_EQ(map.EntryAt(0).key, wrapped);
    map.Insert(Key(4, 1), 6);
    EXPECT_EQ(map.Size(), 16);
    EXPECT_EQ(map.GrowThreshold(), 9);
    EXPECT_EQ(map.Count(), 6);
    EXPECT_EQ(map.EntryAt(7).key, wrapped) << "re-inserted first, from slot 0";
    EXPECT_EQ(map.EntryAt(8).key, first);
    std::vector<int32_t> order;
    for (const auto& entry : map) order.push_back(entry.value);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 4, 5, 6, 2, 1}));
}

struct Replaced {
    std::vector<std::string> keys;
    std::vector<int32_t> values;
};
Replaced g_replaced;
void RecordReplaced(const char** key, int32_t* value) {
    g_replaced.keys.emplace_back(*key);
    g_replaced.values.push_back(*value);
}

TEST(ProbeHashMap, SameTextKeyReplacesAndTheDeleterSeesTheOldEntry) {
    g_replaced = {};
    // (The keys outlive the map, whose end hands the last of them to the deleter.)
    char first[] = "speed";
    char second[] = "speed";
    CProbeHashMap<const char*, int32_t, StringKeyTraits> map(8, RecordReplaced);
    map.Insert(first, 1);
    map.Insert("other", 9);
    map.Insert(second, 2);
    EXPECT_EQ(map.Count(), 2);
    ASSERT_NE(map.Find("speed"), nullptr);
    EXPECT_EQ(map.Find("speed")->value, 2);
    EXPECT_EQ(map.Find("speed")->key, second);
    EXPECT_EQ(g_replaced.keys, std::vector<std::string>{"speed"});
    EXPECT_EQ(g_replaced.values, std::vector<int32_t>{1});

    EXPECT_TRUE(map.Delete("other"));
    EXPECT_EQ(g_replaced.values, (std::vector<int32_t>{1, 9}));
}

// Two names whose MurmurHash3 values differ only in bit 31 have one stored hash. The map compares
// the names too, so they stay two entries and each finds its own value.
TEST(ProbeHashMap, TextKeysWithOneStoredHashStayTwoEntries) {
    const char* left = "name_24149";
    const char* right = "name_60718";
    ASSERT_NE(StringKeyHash(left), StringKeyHash(right));
    ASSERT_EQ(StringKeyHash(left) & 0x7FFFFFFF, StringKeyHash(right) & 0x7FFFFFFF);

    NameMap map(8);
    NameMap_Insert(&map, left, 1);
    NameMap_Insert(&map, right, 2);
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(*map.FindValue(left), 1);
    EXPECT_EQ(*map.FindValue(right), 2);
    EXPECT_TRUE(map.Delete(left));
    EXPECT_EQ(map.Find(left), nullptr);
    EXPECT_EQ(*map.FindValue(right), 2);
}

TEST(ProbeHashMap, IntegerKeysThroughIntKeyHash) {
    CProbeHashMap<int32_t, int32_t, IntKeyTraits> map(8);
    for (int32_t id = 0; id < 1000; ++id) map.Insert(id * 7, id);
    EXPECT_EQ(map.Count(), 1000);
    EXPECT_EQ(map.Size(), 2048);
    for (int32_t id = 0; id < 1000; id += 2) EXPECT_TRUE(map.Delete(id * 7));
    for (int32_t id = 0; id < 1000; ++id) {
        const int32_t* value = map.FindValue(id * 7);
        if (id % 2 == 0)
            EXPECT_EQ(value, nullptr);
        else
            EXPECT_TRUE(value != nullptr && *value == id);
    }
    // Every resident still sits within reach of its home: no run has a gap.
    for (int32_t slot = 0; slot < map.Size(); ++slot) {
        if (map.EntryAt(slot).hash == 0) continue;
        uint32_t distance = map.DistanceAt(slot);
        for (uint32_t back = 1; back <= distance; ++back)
            EXPECT_NE(map.EntryAt((slot - static_cast<int32_t>(back)) & (map.Size() - 1)).hash, 0u);
    }
}

// A key whose hash has no low 31 bits set must not read as an empty slot.
struct ZeroHashTraits {
    static uint32_t Hash(int32_t key) { return key == 42 ? 0x80000000u : static_cast<uint32_t>(key); }
    static bool Equals(int32_t a, int32_t b) { return a == b; }
};

TEST(ProbeHashMap, KeyWithNoLowHashBitsIsKept) {
    CProbeHashMap<int32_t, int32_t, ZeroHashTraits> map(8);
    map.Insert(42, 5);
    map.Insert(1, 6);
    EXPECT_EQ(map.Count(), 2);
    ASSERT_NE(map.Find(42), nullptr);
    EXPECT_EQ(map.Find(42)->value, 5);
    EXPECT_EQ(map.Find(1)->value, 6);
    EXPECT_TRUE(map.Delete(42));
    EXPECT_EQ(map.Find(42), nullptr);
}

// Insert-if-absent and find-and-erase on hand-made runs: a key present answers its own entry and
// changes nothing; an absent key lands where `Insert` would put it (here displacing a resident
// nearer its home); `Erase` of a found entry shifts the run back as `Delete` does.
TEST(ProbeHashMap, FindOrInsertAndEraseOnOneRun) {
    TaggedMap map(8);
    TaggedMap byInsert(8);
    const int32_t e = Key(4, 1), a = Key(2, 1), b = Key(2, 2), c = Key(2, 3);
    for (int32_t key : {e, a, b}) byInsert.Insert(key, key);
    bool inserted = false;
    for (int32_t key : {e, a, b}) {
        TaggedMap::Entry* entry = map.FindOrInsert(key, key, &inserted);
        EXPECT_TRUE(inserted);
        EXPECT_EQ(entry->key, key);
    }
    EXPECT_EQ(Slots(map), Slots(byInsert));

    TaggedMap::Entry* present = map.FindOrInsert(b, 99, &inserted);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(present, map.Find(b));
    EXPECT_EQ(present->value, b) << "a present key keeps its value";
    EXPECT_EQ(map.Count(), 3);

    TaggedMap::Entry* added = map.FindOrInsert(c, 30, &inserted); // takes slot 4 from e
    byInsert.Insert(c, 30);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(added, &map.EntryAt(4));
    EXPECT_EQ(Slots(map), Slots(byInsert));
    EXPECT_EQ(map.Find(e)->value, e);

    map.Erase(map.Find(a));
    byInsert.Delete(a);
    EXPECT_EQ(Slots(map), Slots(byInsert));
    EXPECT_EQ(map.Count(), 3);
    EXPECT_EQ(map.Find(a), nullptr);
    // Absent again after the shift: it goes back in, at the run's end for its home.
    map.FindOrInsert(a, 10, &inserted);
    byInsert.Insert(a, 10);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(Slots(map), Slots(byInsert));
}

// A map over its threshold grows only when `FindOrInsert` adds: a present key leaves it as it is;
// an absent one doubles it first and the entry answered is in the grown map.
TEST(ProbeHashMap, FindOrInsertGrowsOnlyToAdd) {
    TaggedMap map(8);
    for (int32_t h = 0; h < 5; ++h) map.Insert(Key(static_cast<uint32_t>(h), 1), h);
    ASSERT_EQ(map.Count(), 5);
    ASSERT_EQ(map.Size(), 8);
    bool inserted = true;
    map.FindOrInsert(Key(3, 1), 0, &inserted);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(map.Size(), 8);
    TaggedMap byInsert(8);
    for (int32_t h = 0; h < 5; ++h) byInsert.Insert(Key(static_cast<uint32_t>(h), 1), h);
    byInsert.Insert(Key(11, 1), 11);
    TaggedMap::Entry* entry = map.FindOrInsert(Key(11, 1), 11, &inserted);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(map.Size(), 16);
    EXPECT_EQ(entry, map.Find(Key(11, 1)));
    EXPECT_EQ(entry->value, 11);
    EXPECT_EQ(Slots(map), Slots(byInsert));
}

TEST(ProbeHashMap, EraseCallsTheDeleter) {
    g_replaced = {};
    CProbeHashMap<const char*, int32_t, StringKeyTraits> map(8, RecordReplaced);
    bool inserted = false;
    map.FindOrInsert("left", 1, &inserted);
    map.FindOrInsert("right", 2, &inserted);
    map.FindOrInsert("left", 3, &inserted);
    EXPECT_TRUE(g_replaced.values.empty()) << "a present key is not replaced";
    map.Erase(map.Find("left"));
    EXPECT_EQ(g_replaced.keys, std::vector<std::string>{"left"});
    EXPECT_EQ(g_replaced.values, std::vector<int32_t>{1});
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(*map.FindValue("right"), 2);
}

// Random runs beside std::unordered_map: keys from a small range (so most operations meet a key
// present, absent or just erased) under a hash that sends four keys to every home (long runs that
// wrap, shifted back by every erase), from a map of 1 that grows through every size to 1024. A
// second map given the same changes through `Insert` and `Delete` must hold every entry in the
// same slot: the new operations place and shift exactly as the old ones.
struct CrowdedKeyTraits {
    static uint32_t Hash(int32_t key) { return static_cast<uint32_t>(key / 4) * 2654435761u; }
    static bool Equals(int32_t a, int32_t b) { return a == b; }
};

TEST(ProbeHashMap, FindOrInsertAndEraseMatchAnUnorderedMap) {
    using CrowdedMap = CProbeHashMap<int32_t, int32_t, CrowdedKeyTraits>;
    std::mt19937 random(20261216);
    for (int32_t range : {6, 40, 700}) {
        CrowdedMap map(1);
        CrowdedMap byOldOperations(1);
        std::unordered_map<int32_t, int32_t> reference;
        for (int32_t step = 0; step < 6000; ++step) {
            const int32_t key = static_cast<int32_t>(random() % static_cast<uint32_t>(range));
            const int32_t value = static_cast<int32_t>(random() % 1000);
            if (random() % 3 != 0) {
                bool inserted = false;
                CrowdedMap::Entry* entry = map.FindOrInsert(key, value, &inserted);
                auto [place, added] = reference.try_emplace(key, value);
                ASSERT_EQ(inserted, added) << step;
                ASSERT_EQ(entry->key, key);
                ASSERT_EQ(entry->value, place->second);
                if (added) byOldOperations.Insert(key, value);
            } else {
                CrowdedMap::Entry* entry = map.Find(key);
                ASSERT_EQ(entry != nullptr, reference.count(key) == 1) << step;
                if (entry != nullptr) {
                    ASSERT_EQ(entry->value, reference[key]);
                    map.Erase(entry);
                    reference.erase(key);
                    byOldOperations.Delete(key);
                }
            }
            ASSERT_EQ(map.Count(), static_cast<int32_t>(reference.size()));
            ASSERT_EQ(map.Size(), byOldOperations.Size());
            for (int32_t slot = 0; slot < map.Size(); ++slot) {
                ASSERT_EQ(map.EntryAt(slot).hash == 0 ? -1 : map.EntryAt(slot).key,
                          byOldOperations.EntryAt(slot).hash == 0 ? -1 : byOldOperations.EntryAt(slot).key)
                    << "range " << range << " step " << step << " slot " << slot;
            }
        }
        for (int32_t key = 0; key < range; ++key) {
            const int32_t* value = map.FindValue(key);
            auto found = reference.find(key);
            ASSERT_EQ(value != nullptr, found != reference.end()) << key;
            if (value != nullptr) {
                EXPECT_EQ(*value, found->second);
            }
        }
    }
}

} // namespace
