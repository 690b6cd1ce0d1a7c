#include "data/ds/native_entry_points.h"

#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_fixture.h"
#include "data/ds/ds_pools.h"
#include "data/ds/text/async_maps.h"

namespace {

// The value stored under a text key, or null.
const RValue* Stored(int32_t index, const char* key) {
    RValue keyValue = String(key);
    const DsMapEntry* entry = DS_GetMap(index)->Find(&keyValue);
    RValue_Free(&keyValue);
    return entry == nullptr ? nullptr : &entry->value;
}

// Each adder answers whether it added: a present key keeps its first value and answers false, and a
// null key or an index naming no live map adds nothing.
TEST(NativeEntryPoints, MapAddersAnswerWhetherThePairWasAdded) {
    const int32_t map = CreateDsMap(0);
    ASSERT_GE(map, 0);
    EXPECT_TRUE(DsMap_AddReal(map, "r", 1.5));
    EXPECT_FALSE(DsMap_AddReal(map, "r", 9)) << "the key was there";
    EXPECT_FALSE(DsMap_AddString(map, "r", "late"));
    EXPECT_TRUE(DsMap_AddString(map, "s", "text"));
    EXPECT_TRUE(DsMap_AddInt64(map, "i", int64_t{1} << 40));
    EXPECT_FALSE(DsMap_AddInt64(map, "i", 1));
    ASSERT_EQ(DS_GetMap(map)->Size(), 3);
    EXPECT_EQ(Stored(map, "r")->kind, KIND_NUMBER);
    EXPECT_EQ(Stored(map, "r")->real, 1.5) << "the first value stays";
    EXPECT_EQ(TextOf(Stored(map, "s")), "text");
    EXPECT_EQ(Stored(map, "i")->kind, KIND_INT64);
    EXPECT_EQ(Stored(map, "i")->i64, int64_t{1} << 40);

    EXPECT_FALSE(DsMap_AddReal(map, nullptr, 1));
    EXPECT_FALSE(DsMap_AddString(map, nullptr, "x"));
    EXPECT_FALSE(DsMap_AddInt64(map, nullptr, 1));
    EXPECT_EQ(DS_GetMap(map)->Size(), 3);

    const int32_t capacity = DsPool_Get(DS_KIND_MAP)->capacity;
    DS_DestroyMap(map);
    for (int32_t dead : {map, -1, capacity, capacity + 100}) {
        EXPECT_FALSE(DsMap_AddReal(dead, "r", 1)) << dead;
        EXPECT_FALSE(DsMap_AddString(dead, "s", "x")) << dead;
        EXPECT_FALSE(DsMap_AddInt64(dead, "i", 1)) << dead;
    }
}

// The list and map routines a library calls: each answers the runtime error's text for an index
// that names nothing (changing nothing), else null.
TEST(NativeEntryPoints, ListsAndNestingAnswerTheirErrors) {
    const int32_t map = CreateDsMap(0);
    const int32_t live = CreateDsMap(0);
    const int32_t list = DsList_Create();
    ASSERT_GE(map, 0);
    ASSERT_GE(list, 0);
    CDS_List* made = static_cast<CDS_List*>(DsPool_Live(DsPool_Get(DS_KIND_LIST), list));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Size(), 0);

    // A list of two gains the map as its element 2, marked as a nested map.
    const RValue one = Real(1), two = Real(2);
    made->Add(&one);
    made->Add(&two);
    EXPECT_EQ(DsList_AddMap(list, map), nullptr);
    ASSERT_EQ(made->Size(), 3);
    EXPECT_EQ(made->Get(2)->kind, KIND_NUMBER | RVALUE_MARK_NESTED_MAP);
    EXPECT_EQ(made->Get(2)->real, map);

    EXPECT_EQ(DsList_AddInt64(list, int64_t{1} << 50), nullptr);
    ASSERT_EQ(made->Size(), 4);
    EXPECT_EQ(made->Get(3)->kind, KIND_INT64);
    EXPECT_EQ(made->Get(3)->i64, int64_t{1} << 50);

    const int32_t nested = DsList_Create();
    EXPECT_EQ(DsMap_AddList(map, "inner", nested), nullptr);
    EXPECT_EQ(Stored(map, "inner")->kind, KIND_NUMBER | RVALUE_MARK_NESTED_LIST);
    DS_DestroyList(nested);
    EXPECT_STREQ(DsMap_AddList(map, "gone", nested), "Invalid list index for value");
    EXPECT_EQ(Stored(map, "gone"), nullptr);

    EXPECT_EQ(DsMap_Clear(map), nullptr);
    EXPECT_EQ(DS_GetMap(map)->Size(), 0);
    EXPECT_EQ(DsList_Clear(list), nullptr) << "the list's nested map goes with it";
    EXPECT_EQ(made->Size(), 0);
    EXPECT_EQ(DS_GetMap(map), nullptr);

    DS_DestroyList(list);
    struct Case {
        const char* routine;
        const char* error;
    };
    const Case cases[] = {
        {"DsList_AddMap", DsList_AddMap(list, live)},
        {"DsList_AddInt64", DsList_AddInt64(list, 1)},
        {"DsList_Clear", DsList_Clear(list)},
        {"DsList_Clear -1", DsList_Clear(-1)},
        {"DsMap_AddList", DsMap_AddList(map, "k", live)},
        {"DsMap_Clear", DsMap_Clear(map)},
        {"DsMap_DestroyIndex -1", DsMap_DestroyIndex(-1)},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.error, kDsNoSuchStructure) << c.routine;
    EXPECT_EQ(DsMap_DestroyIndex(map), nullptr) << "a freed slot below the count is accepted";
    EXPECT_EQ(DsMap_DestroyIndex(live), nullptr);
    EXPECT_EQ(DS_GetMap(live), nullptr);
}

// The bool and value adders add nothing for a null key, a null value or a missing map.
TEST(NativeEntryPoints, BoolAndValueAddersCopyWhatTheyAreGiven) {
    const int32_t map = CreateDsMap(0);
    DsMap_AddBool(map, "yes", true);
    RValue text = String("copied");
    DsMap_AddValue(map, "text", &text);
    RValue_Free(&text);
    DsMap_AddValue(map, "none", nullptr);
    DsMap_AddBool(map, nullptr, true);
    ASSERT_EQ(DS_GetMap(map)->Size(), 2);
    EXPECT_EQ(Stored(map, "yes")->kind, KIND_BOOL);
    EXPECT_EQ(Stored(map, "yes")->real, 1);
    EXPECT_EQ(TextOf(Stored(map, "text")), "copied") << "the map keeps its own copy";
    DS_DestroyMap(map);
    DsMap_AddBool(map, "late", false);
    DsMap_AddValue(map, "late", &text);
    EXPECT_EQ(DS_GetMap(map), nullptr);
}

} // namespace
