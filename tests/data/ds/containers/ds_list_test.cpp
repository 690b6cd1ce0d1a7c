/*
 * Exercises the list container directly, without the built-ins: its growth, its edits at and past
 * the end, and how it finds, sorts, shuffles and copies. Reals and AddReals carry plain numbers
 * out of and into a list, so that whole lists compare with vectors. String cases also watch
 * reference counts, since a list shares the string record with the RValue that was added. Where a
 * test draws random numbers it sets the seed first, because the generator's state is shared.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "data/ds/containers/ds_list.h"
#include "data/ds/ds_fixture.h"
#include "foundation/random_well512.h"

namespace {

// Reads the real member whatever the entry's kind is, so it fits lists of reals only; a test that
// cares about the kind checks it separately.
std::vector<double> Reals(const CDS_List& list) {
    std::vector<double> values;
    for (int32_t i = 0; i < list.Size(); ++i) values.push_back(list.Get(i)->real);
    return values;
}

void AddReals(CDS_List* list, std::initializer_list<double> values) {
    for (double v : values) {
        RValue r = Real(v);
        list->Add(&r);
    }
}

TEST(DsList, GrowthAndEditing) {
    CDS_List list;
    AddReals(&list, {1});
    EXPECT_EQ(list.m_capacity, 16);
    for (int i = 1; i < 17; ++i) AddReals(&list, {1});
    // 16 more entries make 17, one past the first block, so the capacity doubles.
    EXPECT_EQ(list.m_capacity, 32);
    CDS_List longList;
    RValue x0 = Real(0);
    longList.Set(239, &x0);
    // Index 239 makes the length 240, and 240 + 16 = 256.
    EXPECT_EQ(longList.m_capacity, 256) << "a set past the end grows to the length + 16";
    while (longList.Size() < 256) AddReals(&longList, {1});
    EXPECT_EQ(longList.m_capacity, 256);
    AddReals(&longList, {1});
    // 256 + 256 / 8 = 288.
    EXPECT_EQ(longList.m_capacity, 288) << "long lists grow by an eighth";

    CDS_List sparse;
    RValue x = Real(9);
    ASSERT_TRUE(sparse.Set(5, &x));
    // Setting index 5 of an empty list makes its length 6, and the five skipped slots read as real
    // 0.
    EXPECT_EQ(Reals(sparse), (std::vector<double>{0, 0, 0, 0, 0, 9}));
    EXPECT_EQ(sparse.Get(0)->kind, KIND_NUMBER);
    EXPECT_EQ(RaisedError([&] { sparse.Set(-1, &x); }), "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(sparse.Size(), 6);
    // The length needed would be INT32_MAX + 1, which an int32 cannot hold.
    EXPECT_FALSE(sparse.Set(INT32_MAX, &x)) << "a list that cannot grow that far is left alone";
    EXPECT_EQ(sparse.Size(), 6);

    CDS_List abc;
    AddReals(&abc, {1, 2, 3});
    RValue four = Real(4);
    abc.Insert(3, &four);
    // The insert at 3 has made the length 4, so 5 is now past the end.
    abc.Insert(5, &four);
    EXPECT_EQ(Reals(abc), (std::vector<double>{1, 2, 3, 4})) << "insert at the length appends, past it does nothing";
    abc.Insert(0, &four);
    abc.Delete(0);
    abc.Delete(0);
    abc.Delete(7);
    EXPECT_EQ(Reals(abc), (std::vector<double>{2, 3, 4}));
    // Looks at the raw slot behind the length of 3, which Get would refuse.
    EXPECT_EQ(abc.m_items[3].kind, KIND_NUMBER) << "the vacated slot reads 0";
    abc.Replace(1, &four);
    // Index 3 equals the length: Replace ignores it, where Set would grow the list.
    abc.Replace(3, &four);
    EXPECT_EQ(Reals(abc), (std::vector<double>{2, 4, 4}));
    EXPECT_EQ(abc.Get(3), nullptr);
    EXPECT_EQ(abc.Get(-1), nullptr);
}

TEST(DsList, FindSortShuffleCopy) {
    CDS_List list;
    AddReals(&list, {0.49999999999, 0.5});
    RValue half = Real(0.5);
    // The first entry is 1e-11 away from 0.5 and comes first, so it wins over the exact match at
    // 1.
    EXPECT_EQ(list.FindIndex(&half), 0) << "equal within the precision";
    RValue int64One = Int64(1), one = Real(1);
    list.Add(&int64One);
    EXPECT_EQ(list.FindIndex(&one), 2);

    CDS_List numbers;
    AddReals(&numbers, {1, 3, 2});
    numbers.Sort(false);
    EXPECT_EQ(Reals(numbers), (std::vector<double>{3, 2, 1}));
    numbers.Sort(true);
    EXPECT_EQ(Reals(numbers), (std::vector<double>{1, 2, 3}));

    CDS_List words;
    for (const char* w : {"banana", "apple", "Cherry"}) {
        RValue s = String(w);
        words.Add(&s);
        // Add took a reference of its own; dropping this one leaves the list as sole holder, which
        // the counts of 2 and 1 below rely on.
        RValue_Free(&s);
    }
    words.Sort(true);
    // Text sorts by character code, so the capital C comes before the small a.
    EXPECT_EQ(TextOf(words.Get(0)), "Cherry");
    EXPECT_EQ(TextOf(words.Get(1)), "apple");
    EXPECT_EQ(TextOf(words.Get(2)), "banana");

    RandomState before, after;
    Random_GetState(&before);
    CDS_List empty;
    empty.Shuffle();
    Random_GetState(&after);
    EXPECT_EQ(before.index, after.index) << "an empty shuffle draws nothing";
    EXPECT_EQ(0, std::memcmp(before.state, after.state, sizeof before.state));
    Random_SetSeed(7);
    numbers.Shuffle();
    std::vector<double> shuffled = Reals(numbers);
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (std::vector<double>{1, 2, 3}));

    // A copy onto itself must not empty the list before reading from it.
    words.Copy(&words);
    EXPECT_EQ(words.Size(), 3);
    CDS_List copy;
    AddReals(&copy, {5});
    copy.Copy(&words);
    EXPECT_EQ(copy.Size(), 3);
    EXPECT_EQ(copy.m_capacity, words.m_capacity);
    EXPECT_EQ(words.Get(0)->str->refCount, 2);
    copy.Copy(nullptr);
    EXPECT_EQ(copy.Size(), 0);
    EXPECT_EQ(words.Get(0)->str->refCount, 1);
}

// Sorting with a comparison that is no strict order (NaN above everything from both sides,
// undefined against numbers -2, equality within a tolerance) stays inside the list and gives a
// permutation of it: every value, with its one reference, is still there exactly once.
TEST(DsList, SortWithAnInconsistentComparisonStaysInBounds) {
    CDS_List list;
    Random_SetSeed(12345);
    std::map<RefString*, int> strings;
    for (int i = 0; i < 3000; ++i) {
        RValue value{};
        switch (Random_IntBelow(6)) {
        case 0: value = Real(NAN); break;
        case 1: value = Undefined(); break;
        // Closeness does not carry over: with a tolerance of 1e-8, 0 equals 5e-9 and 5e-9 equals
        // 12e-9, yet 0 and 12e-9 differ.
        case 2: value = Real(Random_IntBelow(50) * 1e-9); break;
        case 3: value = Int32(Random_IntBelow(1000) - 500); break;
        case 4: value = String(Random_IntBelow(2) != 0 ? "12" : "word"); break;
        default: value = Real(Random_IntBelow(100)); break;
        }
        list.Add(&value);
        if (value.kind == KIND_STRING) {
            ++strings[value.str];
            RValue_Free(&value);
        }
    }
    std::multiset<uint64_t> before;
    // Compares payload bits mixed with the kind, because a NaN compared as a double would not even
    // equal itself.
    for (int32_t i = 0; i < list.Size(); ++i) before.insert(static_cast<uint64_t>(list.Get(i)->i64) ^ list.Get(i)->kind);
    list.Sort(true);
    list.Sort(false);
    std::multiset<uint64_t> after;
    for (int32_t i = 0; i < list.Size(); ++i) after.insert(static_cast<uint64_t>(list.Get(i)->i64) ^ list.Get(i)->kind);
    EXPECT_EQ(before, after);
    for (auto& [record, count] : strings) EXPECT_EQ(record->refCount, count);
}

} // namespace
