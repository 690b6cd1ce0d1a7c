#include "data/ds/native_entry_points.h"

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

} // namespace
