#include <zlib.h>

#include <pthread.h>

#include <algorithm>
#include <vector>

#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_fixture.h"
#include "data/ds/ds_free_all.h"
#include "data/ds/ds_pools.h"

namespace {

// Keys of a map in iteration order, as reals.
std::vector<double> KeysInOrder(const CDS_Map& map) {
    std::vector<double> keys;
    for (auto* e = map.FirstElement(); e != nullptr; e = map.NextElement(e)) keys.push_back(e->value->key.real);
    return keys;
}

// The raw CRC-32 register of a map key is the complement of the conventional CRC-32 (zlib's).
TEST(DsMap, KeyHashes) {
    RValue id = String("id");
    EXPECT_EQ(DsKeyHash(&id), ~static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("id"), 2)));
    RValue empty = String("");
    EXPECT_EQ(DsKeyHash(&empty), 0xFFFFFFFFu);
    double three = 3.0;
    RValue real = Real(3), i32 = Int32(3), i64 = Int64(3), b = Bool(true), one = Real(1);
    EXPECT_EQ(DsKeyHash(&real), ~static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(&three), 8)));
    EXPECT_EQ(DsKeyHash(&i32), DsKeyHash(&real));
    EXPECT_EQ(DsKeyHash(&i64), DsKeyHash(&real));
    EXPECT_EQ(DsKeyHash(&b), DsKeyHash(&one));
    RValue zero = Real(0.0), negativeZero = Real(-0.0), undefined = Undefined(), unset = Unset();
    EXPECT_NE(DsKeyHash(&zero), DsKeyHash(&negativeZero));
    EXPECT_EQ(DsKeyHash(&undefined), 0u);
    EXPECT_EQ(DsKeyHash(&unset), 0u);
    RValue_Free(&id);
    RValue_Free(&empty);
}

TEST(DsMap, KeysCompareWithinThePrecisionWhenTheyHashAlike) {
    CDS_Map map;
    RValue one = Int32(1), oneReal = Real(1.0), near = Real(1.0 + 1e-12), a = String("a"), upperA = String("A");
    RValue x = Real(10), y = Real(20);
    EXPECT_TRUE(map.Add(&one, &x));
    EXPECT_FALSE(map.Add(&oneReal, &y)) << "keys 1 and 1.0 are one key";
    EXPECT_EQ(map.Find(&oneReal)->value.real, 10);
    EXPECT_TRUE(map.Add(&near, &y)) << "1.0 + 1e-12 hashes apart, so it is another key";
    EXPECT_TRUE(map.Add(&a, &x));
    EXPECT_TRUE(map.Add(&upperA, &y));
    EXPECT_EQ(map.Size(), 4);

    // Set overwrites the key too: the int32 5 stored, then the real 5.0.
    RValue five = Int32(5), fiveReal = Real(5.0), out = Undefined();
    map.Set(&five, &x);
    map.Set(&fiveReal, &y, &out);
    EXPECT_EQ(out.real, 10) << "the old value";
    DsMapEntry* entry = map.Find(&five);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->key.kind, KIND_NUMBER);
    EXPECT_EQ(entry->value.real, 20);
    EXPECT_EQ(map.Size(), 5);

    EXPECT_TRUE(map.Replace(&five, &x));
    RValue six = Real(6);
    EXPECT_FALSE(map.Replace(&six, &x)) << "a new key is added";
    EXPECT_EQ(map.Size(), 6);
    RValue never = String("never");
    map.Delete(&never);
    EXPECT_EQ(map.Size(), 6);
    map.Delete(&six);
    EXPECT_FALSE(map.Exists(&six));
    for (RValue* v : {&a, &upperA, &never}) RValue_Free(v);
}

TEST(DsMap, IllegalKeysAreRefusedBySet) {
    CDS_Map map;
    RValue value = Real(1);
    // vec3, vec4, vec44, accessor, null, iterator, unset and a kind past ref.
    for (uint32_t kind : {0x4u, 0x8u, 0x9u, 0xBu, 0xCu, 0xEu, 0xFFFFFFu, 16u}) {
        RValue key = OfKind(kind, 0);
        EXPECT_EQ(RaisedError([&] { map.Set(&key, &value); }), "Illegal key type for ds_map") << kind;
    }
    EXPECT_EQ(map.Size(), 0);
}

// Iteration runs bucket by bucket, each bucket in insertion order; the walks follow it.
TEST(DsMap, IterationFollowsTheBuckets) {
    CDS_Map map(16);
    // Two reals whose hashes land in one bucket of 16, and one in another bucket.
    std::vector<double> sameBucket;
    double other = -1;
    uint32_t bucket = 0, otherBucket = 0;
    for (int i = 0; i < 1000 && (sameBucket.size() < 2 || other < 0); ++i) {
        RValue key = Real(i);
        uint32_t b = DsKeyHash(&key) & 15;
        if (sameBucket.empty()) bucket = b;
        if (b == bucket && sameBucket.size() < 2) {
            sameBucket.push_back(i);
        } else if (b != bucket && other < 0) {
            other = i;
            otherBucket = b;
        }
    }
    ASSERT_EQ(sameBucket.size(), 2u);
    ASSERT_GE(other, 0);
    RValue value = Real(0);
    // Inserted other, then the later of the two, then the earlier: within the bucket insertion
    // order wins over the keys' own order.
    RValue k1 = Real(sameBucket[1]), k2 = Real(sameBucket[0]), k3 = Real(other);
    map.Add(&k3, &value);
    map.Add(&k1, &value);
    map.Add(&k2, &value);
    std::vector<double> expected = {sameBucket[1], sameBucket[0]};
    if (otherBucket < bucket)
        expected.insert(expected.begin(), other);
    else
        expected.push_back(other);
    EXPECT_EQ(KeysInOrder(map), expected);
    EXPECT_EQ(map.FindFirst()->key.real, expected.front());
    EXPECT_EQ(map.FindLast()->key.real, expected.back());
    EXPECT_EQ(map.FindNext(&k1)->key.real, sameBucket[0]);
    RValue last = Real(expected.back()), first = Real(expected.front());
    EXPECT_EQ(map.FindNext(&last), nullptr) << "the last key has no next";
    RValue absent = Real(-7);
    EXPECT_EQ(map.FindNext(&absent), nullptr);
    EXPECT_EQ(map.FindPrevious(&absent), nullptr);
    EXPECT_EQ(map.FindPrevious(&first), nullptr) << "the first key has no previous";
    EXPECT_EQ(map.FindPrevious(&k2)->key.real, sameBucket[1]);
    CDS_Map empty;
    EXPECT_EQ(empty.FindFirst(), nullptr);
    EXPECT_EQ(empty.FindLast(), nullptr);
}

// A count that is not a power of two keeps its mask count - 1 (fewer buckets are used); counts
// below 1 take the default.
TEST(DsMap, BucketCounts) {
    EXPECT_EQ(CDS_Map(100).m_table->BucketCount(), 100u);
    EXPECT_EQ(CDS_Map(0).m_table->BucketCount(), 256u);
    EXPECT_EQ(CDS_Map(-3).m_table->BucketCount(), 256u);
    EXPECT_EQ(CDS_Map(INT32_MAX).m_table->BucketCount(), static_cast<uint32_t>(CDS_Map::kMaxBuckets));
    CDS_Map map(100);
    RValue value = Real(0);
    for (int i = 0; i < 200; ++i) {
        RValue key = Real(i);
        map.Add(&key, &value);
    }
    std::vector<uint32_t> buckets;
    for (auto* e = map.FirstElement(); e != nullptr; e = map.NextElement(e)) buckets.push_back(e->Key() & 99);
    EXPECT_TRUE(std::is_sorted(buckets.begin(), buckets.end()));
    EXPECT_EQ(map.Size(), 200);
}

TEST(DsMap, CopyKeepsMarksAndOrder) {
    CDS_Map source, target;
    RValue key = String("nested"), marked = Real(3), plain = Real(4), other = String("other");
    marked.kind |= RVALUE_MARK_NESTED_LIST;
    source.Add(&key, &marked);
    source.Add(&other, &plain);
    target.Add(&plain, &plain);
    target.Copy(&target);
    EXPECT_EQ(target.Size(), 1) << "a copy onto itself changes nothing";
    target.Copy(&source);
    EXPECT_EQ(target.Size(), 2);
    EXPECT_EQ(target.Find(&key)->value.kind, KIND_NUMBER | RVALUE_MARK_NESTED_LIST);
    EXPECT_EQ(target.FindFirst()->key.str, source.FindFirst()->key.str);
    EXPECT_EQ(key.str->refCount, 3);
    RValue_Free(&key);
    RValue_Free(&other);
}

// Nested destruction: every structure once, whatever names what.
TEST(DsMap, NestedStructuresAreDestroyedOnce) {
    DS_FreeAll();
    DsMutexGuard lock;
    DsPool* maps = DsPool_Get(DS_KIND_MAP);
    DsPool* lists = DsPool_Get(DS_KIND_LIST);
    auto newMap = [&] {
        int32_t i = DsPool_AllocIndex(maps);
        maps->slots[i] = new CDS_Map();
        return i;
    };
    auto newList = [&] {
        int32_t i = DsPool_AllocIndex(lists);
        lists->slots[i] = new CDS_List();
        return i;
    };
    auto markedIndex = [](int32_t index, uint32_t mark) {
        RValue v = Real(index);
        v.kind |= mark;
        return v;
    };
    RValue k = String("k"), k2 = String("k2");

    // A map whose value is a list that names the map again: each is destroyed once.
    int32_t outer = newMap();
    int32_t list = newList();
    RValue toList = markedIndex(list, RVALUE_MARK_NESTED_LIST), toOuter = markedIndex(outer, RVALUE_MARK_NESTED_MAP);
    static_cast<CDS_Map*>(maps->slots[outer])->Add(&k, &toList);
    static_cast<CDS_List*>(lists->slots[list])->Add(&toOuter);
    DS_DestroyMap(outer);
    EXPECT_EQ(maps->slots[outer], nullptr);
    EXPECT_EQ(lists->slots[list], nullptr);

    // The same pair destroyed from the list's side.
    outer = newMap();
    list = newList();
    toList = markedIndex(list, RVALUE_MARK_NESTED_LIST);
    toOuter = markedIndex(outer, RVALUE_MARK_NESTED_MAP);
    static_cast<CDS_Map*>(maps->slots[outer])->Add(&k, &toList);
    static_cast<CDS_List*>(lists->slots[list])->Add(&toOuter);
    DS_DestroyList(list);
    EXPECT_EQ(maps->slots[outer], nullptr);
    EXPECT_EQ(lists->slots[list], nullptr);

    // map -> list -> inner map: all three go, both pool slots empty.
    outer = newMap();
    list = newList();
    int32_t inner = newMap();
    toList = markedIndex(list, RVALUE_MARK_NESTED_LIST);
    RValue toInner = markedIndex(inner, RVALUE_MARK_NESTED_MAP);
    static_cast<CDS_Map*>(maps->slots[outer])->Add(&k, &toList);
    static_cast<CDS_List*>(lists->slots[list])->Add(&toInner);
    DS_DestroyMap(outer);
    EXPECT_EQ(DsPool_CountLive(maps), 0);
    EXPECT_EQ(DsPool_CountLive(lists), 0);

    // A list that holds its own index; a map that names a destroyed list; clearing keeps the map.
    list = newList();
    RValue self = markedIndex(list, RVALUE_MARK_NESTED_LIST);
    static_cast<CDS_List*>(lists->slots[list])->Add(&self);
    DS_DestroyList(list);
    EXPECT_EQ(lists->slots[list], nullptr);
    outer = newMap();
    RValue stale = markedIndex(list, RVALUE_MARK_NESTED_LIST), outOfPool = markedIndex(999, RVALUE_MARK_NESTED_MAP);
    auto* map = static_cast<CDS_Map*>(maps->slots[outer]);
    map->Add(&k, &stale);
    map->Add(&k2, &outOfPool);
    map->Clear();
    EXPECT_EQ(map->Size(), 0);
    EXPECT_EQ(maps->slots[outer], map) << "clear keeps the map itself";

    // A map that holds itself marked as a map is cleared without destroying itself.
    RValue toSelf = markedIndex(outer, RVALUE_MARK_NESTED_MAP);
    map->Add(&k, &toSelf);
    map->Clear();
    EXPECT_EQ(maps->slots[outer], map);

    // Delete of a marked entry leaves the nested list alive.
    list = newList();
    toList = markedIndex(list, RVALUE_MARK_NESTED_LIST);
    map->Add(&k, &toList);
    map->Delete(&k);
    EXPECT_NE(lists->slots[list], nullptr);
    DS_DestroyMap(outer);
    DS_DestroyList(list);
    RValue_Free(&k);
    RValue_Free(&k2);
}

// Destroying a chain of structures that each hold the next takes no native stack per level: the
// chain is destroyed on a thread whose whole stack is 16 KB, which a few frames per level would
// overflow long before the end. (The chain stays short of 100 maps: other tests take index 100 to
// be past the map pool's end.)
void* DestroyChain(void* head) {
    DS_DestroyList(*static_cast<int32_t*>(head));
    return nullptr;
}

TEST(DsMap, NestedChainsAreDestroyedWithoutRecursion) {
    DS_FreeAll();
    DsPool* maps = DsPool_Get(DS_KIND_MAP);
    DsPool* lists = DsPool_Get(DS_KIND_LIST);
    constexpr int32_t kLinks = 180;
    int32_t head = -1;
    {
        DsMutexGuard lock;
        int32_t previous = -1;
        RValue key = String("next");
        for (int32_t link = 0; link < kLinks; ++link) {
            // Lists and maps take turns: list -> map -> list ...
            const bool isMap = link % 2 == 1;
            DsPool* pool = isMap ? maps : lists;
            const int32_t index = DsPool_AllocIndex(pool);
            if (isMap) {
                pool->slots[index] = new CDS_Map();
            } else {
                pool->slots[index] = new CDS_List();
            }
            if (previous >= 0) {
                RValue marked = Real(index);
                marked.kind |= isMap ? RVALUE_MARK_NESTED_MAP : RVALUE_MARK_NESTED_LIST;
                if (isMap) {
                    static_cast<CDS_List*>(lists->slots[previous])->Add(&marked);
                } else {
                    static_cast<CDS_Map*>(maps->slots[previous])->Add(&key, &marked);
                }
            } else {
                head = index;
            }
            previous = index;
        }
        RValue_Free(&key);
    }
    ASSERT_EQ(DsPool_CountLive(lists) + DsPool_CountLive(maps), kLinks);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 16 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, DestroyChain, &head), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(DsPool_CountLive(lists), 0);
    EXPECT_EQ(DsPool_CountLive(maps), 0);
}

} // namespace
