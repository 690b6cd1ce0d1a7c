/*
 * Checks how CreateDsMap turns a count and that many key, real and text triples into a map, and
 * what the DsMap_TryAdd functions answer for good and bad arguments. The maps made here live in a
 * shared pool and are reached by index, so the test holds the mutex while it uses their pointers
 * and destroys each map before it ends.
 */
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_fixture.h"
#include "data/ds/ds_pools.h"
#include "data/ds/text/async_maps.h"

namespace {

RValue Key(const char* text) { return String(text); }

TEST(AsyncMaps, CreateDsMapFromKeyValueTriples) {
    // A null text selects the real, so id becomes the number 5; a given text wins over the real,
    // so status becomes the string T.
    int32_t index = CreateDsMap(2, "id", 5.0, static_cast<const char*>(nullptr), "status", 0.0, "T");
    DsMutexGuard lock;
    CDS_Map* map = DS_GetMap(index);
    ASSERT_NE(map, nullptr);
    RValue id = Key("id"), status = Key("status");
    EXPECT_EQ(map->Size(), 2);
    EXPECT_EQ(map->Find(&id)->value.kind, KIND_NUMBER);
    EXPECT_EQ(map->Find(&id)->value.real, 5);
    EXPECT_EQ(TextOf(&map->Find(&status)->value), "T");

    int32_t duplicate = CreateDsMap(2, "id", 1.0, static_cast<const char*>(nullptr), "id", 2.0,
                                    static_cast<const char*>(nullptr));
    EXPECT_NE(duplicate, index);
    EXPECT_EQ(DS_GetMap(duplicate)->Size(), 1);
    EXPECT_EQ(DS_GetMap(duplicate)->Find(&id)->value.real, 1) << "the first of two equal keys wins";

    int32_t empty = CreateDsMap(0);
    ASSERT_GE(empty, 0);
    EXPECT_EQ(DS_GetMap(empty)->Size(), 0);

    EXPECT_TRUE(DsMap_TryAddReal(empty, "r", 1.5));
    EXPECT_TRUE(DsMap_TryAddBool(empty, "b", true));
    EXPECT_TRUE(DsMap_TryAddString(empty, "s", "text"));
    // The second add leaves 1.5 in place, as the Find below shows.
    EXPECT_TRUE(DsMap_TryAddReal(empty, "r", 9)) << "a present key still answers true";
    RValue r = Key("r"), b = Key("b");
    EXPECT_EQ(DS_GetMap(empty)->Find(&r)->value.real, 1.5);
    EXPECT_EQ(DS_GetMap(empty)->Find(&b)->value.kind, KIND_BOOL);
    EXPECT_FALSE(DsMap_TryAddReal(empty, nullptr, 1));
    EXPECT_FALSE(DsMap_TryAddReal(-1, "r", 1));
    EXPECT_FALSE(DsMap_TryAddReal(DsPool_Get(DS_KIND_MAP)->capacity, "r", 1));
    DS_DestroyMap(duplicate);
    EXPECT_FALSE(DsMap_TryAddReal(duplicate, "r", 1)) << "a destroyed map's index";
    DS_DestroyMap(index);
    DS_DestroyMap(empty);
    for (RValue* v : {&id, &status, &r, &b}) RValue_Free(v);
}

} // namespace
