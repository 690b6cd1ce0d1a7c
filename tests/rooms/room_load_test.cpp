/*
 * Writes small packages as text, builds and loads them, and compares the resulting rooms with the
 * values in the text. Source() puts a common header before the room text, and LoadedPackage keeps
 * the result loaded for as long as it is in scope; the rooms are freed with it, so pointers from
 * Room_Find must not outlive it. Most tests read the room resources straight after loading, among
 * them placed records, layers, effects, views and cameras. One patches the built bytes before
 * loading them, and another copies a resource's layers into a separate room, where order and
 * ownership differ.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "objects/asset_names.h"
#include "packbuilder/byte_buffer.h"
#include "packbuilder/chunk_writer.h"
#include "packbuilder/source.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/room_names.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_table.h"
#include "script/package/package_bytes.h"
#include "script/package/package_image.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

namespace {

// The room order names slots 2, 0 and 1, in that sequence. Several tests define fewer than three
// rooms under it and still load; a test that needs another order writes its own gen8 block.
const char* kHeader = "gen8 {\n    rooms 2 0 1\n    last_instance_id 100050\n    last_tile_id 10000070\n}\n";

std::string Source(const std::string& rooms) { return kHeader + rooms; }

// Slot 0 is a level 1 record with its settings spelled out, slot 1 is empty and slot 2 is a level
// 3 record, so one load covers old and newer records and the gap between them.
TEST(RoomLoad, RoomsOfEveryRecordLevelAndAnEmptySlotLoad) {
    LoadedPackage p(Source(R"(
room "rm_first" {
    level 1
    caption "First"
    size 1024 768
    speed 45
    persistent 1
    colour 0x112233 0
    flags 7
    physics 1 9.8 -3.5 0.25
    background 2 1 1 5 -3 4 0 1 2 -1 1
    view 1 1 10 20 300 200 1 2 640 480 32 40 -1 6 100001
}
room empty
room "rm_third" {
    level 3
    layer 3 2 100 "Instances"
}
)"));
    ASSERT_TRUE(p.Loaded()) << p.Errors();
    // Room_Count counts slots, the empty one included, while Room_CountRooms leaves it out. A loop
    // over slots therefore has to ask Room_Exists.
    ASSERT_EQ(Room_Count(), 3);
    EXPECT_EQ(Room_CountRooms(), 2);
    EXPECT_TRUE(Room_Exists(0));
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_FALSE(Room_Exists(3));
    EXPECT_FALSE(Room_Exists(-1));
    EXPECT_STREQ(Room_GetName(0), "rm_first");
    // An empty slot and an index past the end both give this placeholder, never null, so the
    // result can be printed directly.
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_STREQ(Room_GetName(2), "rm_third");
    EXPECT_STREQ(Room_GetName(7), "<undefined>");
    EXPECT_STREQ(Asset_GetName(2, 3), "rm_third");
    // The general asset lookup answers null for the same empty slot, unlike Room_GetName.
    EXPECT_EQ(Asset_GetName(1, 3), nullptr);
    EXPECT_EQ(Room_FindByName("rm_third"), 2);
    // Room names must match in case, whereas layer names need not.
    EXPECT_EQ(Room_FindByName("RM_THIRD"), -1);
    EXPECT_EQ(Room_GetLastInstanceId(), 100050);
    EXPECT_EQ(Room_GetLastTileId(), 10000070);

    CRoom* first = Room_Find(0);
    EXPECT_STREQ(first->m_caption, "First");
    EXPECT_EQ(first->m_width, 1024);
    EXPECT_EQ(first->m_height, 768);
    EXPECT_EQ(first->m_speed, 45);
    EXPECT_TRUE(first->m_persistent);
    // The colour is kept even though the source switches its use off with the 0 after it.
    EXPECT_EQ(first->m_colour, 0x112233u);
    EXPECT_FALSE(first->m_showColour);
    EXPECT_TRUE(first->m_viewsEnabled);
    EXPECT_TRUE(first->m_clearWindow);
    // With flags 7, views and window clearing come out on but display buffer clearing comes out
    // off, so that setting does not follow from a set low bit.
    EXPECT_FALSE(first->m_clearDisplayBuffer);
    EXPECT_EQ(first->m_recordLevel, 1);
    // Level 1 reads no layer list.
    EXPECT_EQ(first->m_layerCount, 0);
    // Gravity is kept in whole units, truncated toward zero.
    EXPECT_TRUE(first->m_physicsEnabled);
    EXPECT_EQ(first->m_gravityX, 9);
    // Rounding down would give -4 here.
    EXPECT_EQ(first->m_gravityY, -3);
    EXPECT_FLOAT_EQ(first->m_pixelsToMetres, 0.25f);

    // The source line reads, in order: slot 2, visible, foreground, index 5, position -3 and 4,
    // tiling 0 and 1, speeds 2 and -1, and stretch.
    const CRoomBackground& b = first->m_backgrounds[2];
    EXPECT_TRUE(b.visible);
    EXPECT_TRUE(b.foreground);
    EXPECT_EQ(b.index, 5);
    EXPECT_EQ(b.x, -3.0f);
    EXPECT_EQ(b.y, 4.0f);
    EXPECT_FALSE(b.tileHorizontally);
    EXPECT_TRUE(b.tileVertically);
    EXPECT_EQ(b.hspeed, 2.0f);
    EXPECT_EQ(b.vspeed, -1.0f);
    // The background does not exist: the stretch keeps the scales.
    EXPECT_EQ(b.xscale, 1.0f);
    EXPECT_EQ(b.blend, 0xFFFFFFu);

    // A record with views enabled and no other view visible still has all eight, as recorded.
    const CRoomView& v = first->m_views[1];
    // The source gives view 1 the position 10, 20, the size 300 by 200, the port 1, 2, 640, 480,
    // the borders 32 and 40, the speeds -1 and 6, and the followed id 100001.
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.viewX, 10.0f);
    EXPECT_EQ(v.viewWidth, 300.0f);
    EXPECT_EQ(v.portWidth, 640);
    EXPECT_EQ(v.borderY, 40);
    EXPECT_EQ(v.speedX, -1);
    EXPECT_EQ(v.speedY, 6);
    EXPECT_EQ(v.followed, 100001);
    EXPECT_FALSE(first->m_views[0].visible);
    // View 7 is not mentioned in the source, so this width is the default written into its record.
    EXPECT_EQ(first->m_views[7].viewWidth, 640.0f);
    // Newer format: every view has a camera of its own, made from its entry.
    CCamera* camera = g_Rooms.cameras.GetCamera(v.cameraId);
    ASSERT_NE(camera, nullptr);
    EXPECT_NE(first->m_views[0].cameraId, v.cameraId);
    EXPECT_EQ(camera->m_viewX, 10.0f);
    EXPECT_EQ(camera->m_viewHeight, 200.0f);
    EXPECT_EQ(camera->m_borderY, 40.0f);
    EXPECT_EQ(camera->m_speedY, 6.0f);
    EXPECT_EQ(camera->m_target, 100001);
    // Filling a camera from its view entry does not count as a change, so it starts unmarked.
    EXPECT_FALSE(camera->IsDirty());

    CRoom* third = Room_Find(2);
    EXPECT_EQ(third->m_recordLevel, 3);
    ASSERT_EQ(third->m_layerCount, 1);
    EXPECT_STREQ(third->m_layersFirst->m_name, "Instances");
    // No instance list: no instance records.
    EXPECT_EQ(third->m_instanceRecords.count, 0);
    EXPECT_EQ(third->m_instanceRecords.records, nullptr);
}

// Room_Next and Room_Previous step through the play order, not the slot numbers: 2, then 0, then
// 1, with -1 beyond either end.
TEST(RoomLoad, TheOrderAnswersAtBothEndsAndPastAnEmptySlot) {
    LoadedPackage p(Source("room \"a\" {\n}\nroom empty\nroom \"c\" {\n}\n"));
    ASSERT_TRUE(p.Loaded()) << p.Errors();
    // The order is 2, 0, 1: the empty slot 1 stands last.
    EXPECT_EQ(Room_First(), 2);
    // The order may name an empty slot, so a room number obtained from it need not belong to an
    // existing room.
    EXPECT_EQ(Room_Last(), 1);
    EXPECT_EQ(Room_Next(2), 0);
    EXPECT_EQ(Room_Next(0), 1);
    EXPECT_EQ(Room_Next(1), -1);
    EXPECT_EQ(Room_Previous(1), 0);
    EXPECT_EQ(Room_Previous(0), 2);
    EXPECT_EQ(Room_Previous(2), -1);
    // A room outside the order has neither.
    EXPECT_EQ(Room_Next(5), -1);
    EXPECT_EQ(Room_Previous(5), -1);
}

TEST(RoomLoad, AnOrderOfOneRoomHasNoNextOrPrevious) {
    // Written without Source(), whose header orders three slots. With one entry the first room is
    // also the last.
    LoadedPackage p("gen8 {\n    rooms 0\n}\nroom \"only\" {\n}\n");
    ASSERT_TRUE(p.Loaded()) << p.Errors();
    EXPECT_EQ(Room_First(), 0);
    EXPECT_EQ(Room_Last(), 0);
    EXPECT_EQ(Room_Next(0), -1);
    EXPECT_EQ(Room_Previous(0), -1);
}

// Placed instances and tiles stay as raw package records, read by byte offset, while the code
// fields in the instance records are rewritten during loading.
TEST(RoomLoad, PlacedInstancesAndTilesKeepTheirRecordsAndCodeBecomesListIndexes) {
    LoadedPackage p(Source(R"(
code vtl_RoomCC_a {
    exit
}
code vtl_Object_init {
    exit
}
room "a" {
    code vtl_RoomCC_a
    instance 10 20 3 100001 code=vtl_Object_init xscale=2 colour=0x80FFFFFF
    instance 30 40 4 100002
    tile 1 2 5 0 0 16 16 1000 10000001 1 1 0xFFFFFFFF
    tile 3 4 5 16 0 16 16 1000 10000002 1 1 0xFFFFFFFF
}
room "b" {
    code 0
}
)"));
    ASSERT_TRUE(p.Loaded()) << p.Errors();
    CRoom* a = Room_Find(0);
    ASSERT_NE(a->m_creationCode, nullptr);
    EXPECT_STREQ(a->m_creationCode->m_name, "vtl_RoomCC_a");
    EXPECT_STREQ(a->m_creationCodeName, "");
    ASSERT_EQ(a->m_instanceRecords.count, 2);
    // A record pointer leads into package bytes, so fields are read with Package_ReadU32: x at 0
    // and the instance id at 12.
    const uint8_t* first = a->m_instanceRecords.records[0];
    EXPECT_EQ(Package_ReadU32(first + 0), 10u);
    EXPECT_EQ(Package_ReadU32(first + 12), 100001u);
    // Each code field now indexes the placed-instance code list: null for none.
    const auto code = static_cast<int32_t>(Package_ReadU32(first + ROOM_INSTANCE_CREATION_CODE));
    ASSERT_NE(Code_GetByIndex(code), nullptr);
    EXPECT_STREQ(Code_GetByIndex(code)->m_name, "vtl_Object_init");
    const auto none = static_cast<int32_t>(Package_ReadU32(first + ROOM_INSTANCE_PRE_CREATE_CODE));
    // A field without code gets a valid index too, whose entry is null. The test for "no code" is
    // therefore a null lookup, not a negative index.
    EXPECT_GE(none, 0);
    EXPECT_EQ(Code_GetByIndex(none), nullptr);
    // The colour at offset 36 must come through the rewriting of the code fields unchanged.
    EXPECT_EQ(Package_ReadU32(first + 36), 0x80FFFFFFu);
    EXPECT_EQ(a->m_tileCount, 2);
    ASSERT_EQ(a->m_tileRecords.count, 2);
    // The id is the ninth four-byte field of a tile record: 8 * 4 = 32.
    EXPECT_EQ(Package_ReadU32(a->m_tileRecords.records[1] + 32), 10000002u);
    // The second room's creation code is the same entry, made again for its own room.
    ASSERT_NE(Room_Find(1)->m_creationCode, nullptr);
    // Both rooms name the same code, b by its index 0, but each holds an object of its own, so one
    // room's entry is not shared with the other.
    EXPECT_NE(Room_Find(1)->m_creationCode, a->m_creationCode);
}

// A damaged package whose placed instance lies over its own room record, its creation-code field
// on the record's tile-list offset: rewriting that field into a code-list index must not change
// which tile list the room reads, as the list was checked before.
TEST(RoomLoad, APlacedRecordOverTheRoomRecordLeavesTheCheckedTileListInPlace) {
    packbuilder::BuildResult built = packbuilder::BuildFromSource(Source(R"(
room "a" {
    instance 10 20 3 100001
    tile 1 2 5 0 0 16 16 1000 10000001 1 1 0xFFFFFFFF
}
)"));
    ASSERT_TRUE(built.Ok()) << built.error;
    // Points into the built bytes themselves, so the patch below changes what the fixture loads.
    uint8_t* image = built.bytes.data();
    const uint32_t chunk = built.layout.ChunkOffset(packbuilder::TagFromText("ROOM"));
    ASSERT_NE(chunk, 0u);
    // Skips the chunk's eight-byte header and the four-byte room count to reach the offset of the
    // first room record.
    const uint32_t record = Package_ReadU32(image + chunk + 8 + 4);
    constexpr uint32_t kInstanceList = 48, kTileList = 52;
    const uint32_t tileList = Package_ReadU32(image + record + kTileList);
    ASSERT_NE(tileList, 0u);
    ASSERT_EQ(Package_ReadU32(image + tileList), 1u) << "one tile";
    // A list is a count followed by record offsets, so its first entry lies four bytes in. It is
    // noted before the patch for the comparison at the end.
    const uint32_t tileRecord = Package_ReadU32(image + tileList + 4);
    // Redirects the list's one instance entry. The new address plus ROOM_INSTANCE_CREATION_CODE
    // equals record + 52, so the instance's code field and the room's tile-list offset are the
    // same four bytes.
    packbuilder::PutU32(image + Package_ReadU32(image + record + kInstanceList) + 4,
                        record + kTileList - ROOM_INSTANCE_CREATION_CODE);
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    const CRoom* a = Room_Find(0);
    ASSERT_EQ(a->m_instanceRecords.count, 1);
    // The overlapping record is accepted as it stands; the test is about what rewriting it does to
    // the room.
    EXPECT_EQ(a->m_instanceRecords.records[0], g_PackageImage.base + record + kTileList - ROOM_INSTANCE_CREATION_CODE);
    EXPECT_EQ(a->m_tileCount, 1);
    ASSERT_EQ(a->m_tileRecords.count, 1);
    // Reading the tile-list offset again after the rewrite would follow a code-list index instead,
    // and this pointer would differ.
    EXPECT_EQ(a->m_tileRecords.records[0], g_PackageImage.base + tileRecord);
}

// The source lists its layers as 7, 3, 5, 9, 4, 2, 11, deliberately out of depth order, with one
// layer for each kind of content, one without a tile set and one of an unknown kind.
TEST(RoomLoad, LayersOfEveryKindAreBuiltInReverseOrderWithinEachLayer) {
    LoadedPackage p(Source(R"(
room "a" {
    layer 7 1 300 "Backdrop"
    layer_background 1 0 4 1 0 1 0x80102030 2.5 0.5 1
    layer 3 2 100 "Instances"
    layer_instances 100001 100002
    layer 5 3 -10 "Assets"
    layer_tile 1 2 9 3 4 16 8 2 3 0xFF0000FF
    layer_sprite "A" 1 10 11 1 1 0xFFFFFFFF 1 0 2 45
    layer_sprite "B" 2 12 13 1 1 0xFFFFFFFF 1 0 0 0
    layer_sprite "C" 3 14 15 1 1 0xFFFFFFFF 1 0 0 0
    layer_sequence "S" 6 1 2 1 1 0xFFFFFFFF 1.5 1 3 90
    layer 9 4 50 "Tiles"
    layer_tilemap 2 3 2 1 2 3 4 5 6
    layer 4 4 60 "NoTileSet"
    layer_tilemap -1 0 0
    layer 2 6 0 "Effect"
    effect "_filter_x"
    layer 11 5 70 "Odd"
    effect "_filter_y"
}
)"));
    ASSERT_TRUE(p.Loaded()) << p.Errors();
    CRoom* room = Room_Find(0);
    ASSERT_EQ(room->m_layerCount, 7);
    // Ascending depth.
    const int32_t ids[] = {5, 2, 9, 4, 11, 3, 7};
    CLayer* layer = room->m_layersFirst;
    for (int32_t id : ids) {
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->m_id, id);
        EXPECT_EQ(Layer_FindById(room, id), layer);
        layer = layer->m_next;
    }
    // Loading records the highest layer id in the data, from which run-time layers are numbered
    // onward.
    EXPECT_EQ(g_Rooms.layers.maxDataLayerId >= 11, true);

    CLayer* backdrop = Layer_FindByName(room, "backdrop");
    ASSERT_NE(backdrop, nullptr);
    ASSERT_EQ(backdrop->m_elements.count, 1);
    auto* bg = static_cast<CLayerBackgroundElement*>(backdrop->m_elements.first);
    EXPECT_EQ(bg->m_type, LAYER_ELEMENT_BACKGROUND);
    // Compares pointers, not text: the background element shares its layer's name string, so
    // neither may free it on its own.
    EXPECT_EQ(bg->m_name, backdrop->m_name);
    EXPECT_EQ(bg->m_settings->spriteIndex, 4);
    EXPECT_TRUE(bg->m_settings->htiled);
    EXPECT_FALSE(bg->m_settings->vtiled);
    EXPECT_TRUE(bg->m_settings->stretch);
    // The packed colour 0x80102030 is split: the low three bytes are the blend, and the top byte,
    // 128 of 255, is the alpha.
    EXPECT_EQ(bg->m_settings->blend, 0x102030u);
    EXPECT_FLOAT_EQ(bg->m_settings->alpha, 128.0f / 255.0f);
    EXPECT_EQ(bg->m_settings->imageIndex, 2.5f);
    EXPECT_EQ(bg->m_settings->speedType, 1);

    CLayer* instances = Layer_FindById(room, 3);
    ASSERT_EQ(instances->m_elements.count, 2);
    auto* i0 = static_cast<CLayerInstanceElement*>(instances->m_elements.first);
    EXPECT_EQ(i0->m_instanceId, 100002); // reversed
    // A room resource knows its instances by id alone; no live instance is attached at loading.
    EXPECT_EQ(i0->m_instance, nullptr);
    EXPECT_EQ(Layer_GetInstanceLayerId(room, 100001), 3);

    CLayer* assets = Layer_FindById(room, 5);
    ASSERT_EQ(assets->m_elements.count, 5);
    // Linked tiles, then sprites, then sequences, each in front of the last: S, C, B, A, tile.
    const char* names[] = {"S", "C", "B", "A"};
    CLayerElementBase* e = assets->m_elements.first;
    for (const char* name : names) {
        EXPECT_STREQ(e->m_name, name);
        e = e->m_next;
    }
    EXPECT_EQ(e->m_type, LAYER_ELEMENT_TILE);
    auto* tile = static_cast<CLayerTileElement*>(e);
    EXPECT_EQ(tile->m_index, 9);
    EXPECT_EQ(tile->m_width, 16);
    EXPECT_EQ(tile->m_height, 8);
    EXPECT_EQ(tile->m_xscale, 2.0f);
    EXPECT_EQ(tile->m_colour, 0x0000FFu);
    EXPECT_EQ(tile->m_alpha, 1.0f);
    EXPECT_TRUE(tile->m_visible);
    auto* a = static_cast<CLayerSpriteElement*>(Layer_FindElementByName(assets, "a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_x, 10.0f);
    EXPECT_EQ(a->m_imageIndex, 2.0f);
    // The recorded start frame sets the sequence position as well as the image index.
    EXPECT_EQ(a->m_sequencePosition, 2.0f);
    EXPECT_EQ(a->m_angle, 45.0f);
    auto* s = static_cast<CLayerSequenceElement*>(assets->m_elements.first);
    EXPECT_EQ(s->m_sequenceIndex, 6);
    EXPECT_EQ(s->m_speedScale, 1.5f);
    EXPECT_EQ(s->m_headPosition, 3.0f);
    // No sequence instance exists yet, which -1 marks.
    EXPECT_EQ(s->m_instanceId, -1);

    auto* map = static_cast<CLayerTilemapElement*>(Layer_FindById(room, 9)->m_elements.first);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->m_tileSetIndex, 2);
    EXPECT_EQ(map->m_width, 3);
    EXPECT_EQ(map->m_height, 2);
    // Row 1, column 2 of a map three wide is cell 1 * 3 + 2 = 5, holding the sixth value.
    EXPECT_EQ(map->m_cells[5], 6u);
    // The cells stay inside the package memory, so they must not be freed as the map's own and are
    // gone once the package is.
    EXPECT_TRUE(GameData_Contains(map->m_cells)); // used in place
    // A tile set of -1 makes no tilemap element, but the layer itself remains.
    EXPECT_EQ(Layer_FindById(room, 4)->m_elements.count, 0);

    ASSERT_NE(Layer_FindById(room, 2)->m_effectInfo, nullptr);
    // The value depends on the layer's kind: 0 here on kind 6, and 1 below where an effect sits on
    // another kind.
    EXPECT_EQ(Layer_FindById(room, 2)->m_effectInfo->affectsSingleLayer, 0);
    // An unknown kind keeps its settings and effect, without elements.
    CLayer* odd = Layer_FindById(room, 11);
    EXPECT_EQ(odd->m_elements.count, 0);
    ASSERT_NE(odd->m_effectInfo, nullptr);
    EXPECT_STREQ(odd->m_effectInfo->typeName, "_filter_y");
    EXPECT_EQ(odd->m_effectInfo->affectsSingleLayer, 1);
}

// Every field of a tile, a sprite and a sequence record lands in its own place: each value is
// different, so a field read from a neighbour's offset shows.
TEST(RoomLoad, EveryFieldOfTileSpriteAndSequenceRecordsIsRead) {
    LoadedPackage p(Source(R"(
room "a" {
    layer 5 3 0 "Assets"
    layer_tile 21 22 23 24 25 26 27 1.5 2.5 0x40112233
    layer_sprite "P" 31 32 33 0.25 0.75 0x80445566 3.5 1 4.5 60
    layer_sequence "Q" 41 42 43 1.25 1.75 0xC0778899 0.5 1 6.5 120
}
)"));
    ASSERT_TRUE(p.Loaded()) << p.Errors();
    CLayer* assets = Layer_FindById(Room_Find(0), 5);
    ASSERT_NE(assets, nullptr);
    // The list runs sequence, sprite, tile, the reverse of how they are added, and the test walks
    // it by m_next. Each type is asserted after its cast and before its own fields are read.
    ASSERT_EQ(assets->m_elements.count, 3);

    auto* q = static_cast<CLayerSequenceElement*>(assets->m_elements.first);
    ASSERT_EQ(q->m_type, LAYER_ELEMENT_SEQUENCE);
    EXPECT_STREQ(q->m_name, "Q");
    EXPECT_EQ(q->m_sequenceIndex, 41);
    EXPECT_EQ(q->m_x, 42.0f);
    EXPECT_EQ(q->m_y, 43.0f);
    EXPECT_EQ(q->m_xscale, 1.25f);
    EXPECT_EQ(q->m_yscale, 1.75f);
    EXPECT_EQ(q->m_colour, 0x778899u);
    // The top byte of the colour becomes the alpha: 0xC0 is 192, so about 0.753.
    EXPECT_FLOAT_EQ(q->m_alpha, 0xC0 / 255.0f);
    EXPECT_EQ(q->m_speedScale, 0.5f);
    EXPECT_EQ(q->m_speedType, 1);
    EXPECT_EQ(q->m_headPosition, 6.5f);
    EXPECT_EQ(q->m_angle, 120.0f);

    auto* s = static_cast<CLayerSpriteElement*>(q->m_next);
    ASSERT_EQ(s->m_type, LAYER_ELEMENT_SPRITE);
    EXPECT_STREQ(s->m_name, "P");
    EXPECT_EQ(s->m_spriteIndex, 31);
    EXPECT_EQ(s->m_x, 32.0f);
    EXPECT_EQ(s->m_y, 33.0f);
    EXPECT_EQ(s->m_xscale, 0.25f);
    EXPECT_EQ(s->m_yscale, 0.75f);
    EXPECT_EQ(s->m_colour, 0x445566u);
    EXPECT_FLOAT_EQ(s->m_alpha, 0x80 / 255.0f);
    EXPECT_EQ(s->m_imageSpeed, 3.5f);
    EXPECT_EQ(s->m_speedType, 1);
    EXPECT_EQ(s->m_imageIndex, 4.5f);
    EXPECT_EQ(s->m_sequencePosition, 4.5f);
    EXPECT_EQ(s->m_angle, 60.0f);

    auto* t = static_cast<CLayerTileElement*>(s->m_next);
    ASSERT_EQ(t->m_type, LAYER_ELEMENT_TILE);
    EXPECT_EQ(t->m_x, 21.0f);
    EXPECT_EQ(t->m_y, 22.0f);
    EXPECT_EQ(t->m_index, 23);
    EXPECT_EQ(t->m_left, 24);
    EXPECT_EQ(t->m_top, 25);
    EXPECT_EQ(t->m_width, 26);
    EXPECT_EQ(t->m_height, 27);
    EXPECT_EQ(t->m_xscale, 1.5f);
    EXPECT_EQ(t->m_yscale, 2.5f);
    EXPECT_EQ(t->m_colour, 0x112233u);
    EXPECT_FLOAT_EQ(t->m_alpha, 0x40 / 255.0f);
    // The source line has no visibility value; a tile starts visible.
    EXPECT_TRUE(t->m_visible);
}

TEST(RoomLoad, EffectEntriesMakeParametersByName) {
    LoadedPackage p(Source(R"(
room "a" {
    layer 1 6 0 "fx"
    effect "_effect"
    effect_param float "amount" "0.5"
    effect_param colour "tint" "#FF00FF80"
    effect_param colour "tint" "#00000000"
    effect_param sampler "mask" "mask.png"
    effect_param sampler "noise" "noise_texture"
    effect_param colour "plain" "red"
}
)"));
    ASSERT_TRUE(p.Loaded()) << p.Errors();
    const LayerEffectInfo* info = Layer_FindById(Room_Find(0), 1)->m_effectInfo;
    ASSERT_NE(info, nullptr);
    // Six entries make four parameters: the two tints join into one, and the sampler naming
    // mask.png makes none.
    ASSERT_EQ(info->paramCount, 4);
    EXPECT_STREQ(info->params[0].name, "amount");
    ASSERT_EQ(info->params[0].count, 1);
    EXPECT_EQ(static_cast<float*>(info->params[0].values)[0], 0.5f);
    EXPECT_STREQ(info->params[1].name, "tint");
    // Entries with the same name extend one value array, and a colour takes four floats, so two
    // tints make eight.
    ASSERT_EQ(info->params[1].count, 8);
    const float* tint = static_cast<float*>(info->params[1].values);
    // The digits pairs FF 00 FF 80 are stored last pair first: 80 gives 128/255, then FF, 00 and
    // FF give 1, 0 and 1.
    EXPECT_FLOAT_EQ(tint[0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(tint[1], 1.0f);
    EXPECT_FLOAT_EQ(tint[2], 0.0f);
    EXPECT_FLOAT_EQ(tint[3], 1.0f);
    EXPECT_FLOAT_EQ(tint[7], 0.0f);
    // The dropped mask leaves no gap, so noise moves up to index 2.
    EXPECT_STREQ(info->params[2].name, "noise");
    EXPECT_EQ(info->params[2].type, static_cast<uint32_t>(LAYER_EFFECT_PARAM_TEXT));
    // Text values are held as an array of string pointers, so the type has to be checked before
    // values is cast.
    EXPECT_STREQ(static_cast<char**>(info->params[2].values)[0], "noise_texture");
    // A colour not written as '#' and hexadecimal digits reads as four zeros.
    ASSERT_EQ(info->params[3].count, 4);
    EXPECT_EQ(static_cast<float*>(info->params[3].values)[0], 0.0f);
}

// The inner scope unloads the first package, which must leave neither rooms nor cameras behind for
// the next load.
TEST(RoomLoad, ANewPackageFreesTheOldRoomsAndCameras) {
    {
        LoadedPackage p(Source("room \"a\" {\n}\n"));
        ASSERT_TRUE(p.Loaded());
        EXPECT_EQ(Room_Count(), 1);
    }
    EXPECT_EQ(Room_Count(), 0);
    EXPECT_EQ(g_Rooms.cameras.GetCamera(0), nullptr);
    LoadedPackage q(Source("room \"b\" {\n}\nroom \"c\" {\n}\n"));
    ASSERT_TRUE(q.Loaded());
    EXPECT_STREQ(Room_GetName(1), "c");
    // The default camera first, then eight per room.
    EXPECT_NE(g_Rooms.cameras.GetCamera(g_Rooms.cameras.m_defaultCamera), nullptr);
    // A view's camera id is the default camera's plus 1 + room * 8 + view, so room 1, view 7 gives
    // 1 + 8 + 7 = 16.
    EXPECT_EQ(Room_Find(0)->m_views[0].cameraId, g_Rooms.cameras.m_defaultCamera + 1);
    EXPECT_EQ(Room_Find(1)->m_views[7].cameraId, g_Rooms.cameras.m_defaultCamera + 16);
}

} // namespace

namespace {

TEST(RoomLoad, ACopiedRoomHasThePackageOrderAgainWithItsOwnCells) {
    LoadedPackage p(Source(R"(
room "a" {
    layer 5 3 10 "Assets"
    layer_sprite "A" 1 0 0 1 1 0xFFFFFFFF 1 0 0 0
    layer_sprite "B" 2 0 0 1 1 0xFFFFFFFF 1 0 0 0
    layer_sprite "C" 3 0 0 1 1 0xFFFFFFFF 1 0 0 0
    layer 9 4 50 "Tiles"
    layer_tilemap 2 2 1 8 9
    layer 2 6 0 "Effect"
    effect "_effect"
    effect_param float "amount" "0.25"
}
)"));
    ASSERT_TRUE(p.Loaded()) << p.Errors();
    CRoom* source = Room_Find(0);
    // Declared after p and so destroyed before it, while the package is still loaded.
    CRoom live;
    Layer_CopyRoomLayers(&live, source);
    ASSERT_EQ(live.m_layerCount, 3);
    EXPECT_EQ(live.m_layersFirst->m_id, 2);
    CLayer* assets = Layer_FindById(&live, 5);
    ASSERT_NE(assets, nullptr);
    // Loading put each sprite in front of the last, leaving C, B, A in the resource. Copying
    // reverses that list once more, which restores the package order.
    const char* names[] = {"A", "B", "C"};
    CLayerElementBase* e = assets->m_elements.first;
    for (const char* name : names) {
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->m_name, name);
        // Copying does not initialise elements; that remains a separate step.
        EXPECT_FALSE(e->m_initialised);
        // The same element ids as the resource's.
        EXPECT_NE(Layer_FindElement(source, e->m_id, nullptr), nullptr);
        e = e->m_next;
    }
    auto* map = static_cast<CLayerTilemapElement*>(Layer_FindById(&live, 9)->m_elements.first);
    ASSERT_NE(map, nullptr);
    // The copy has cells of its own, so changing tiles in the live room cannot write into the
    // package that later copies are made from.
    EXPECT_FALSE(GameData_Contains(map->m_cells));
    EXPECT_EQ(map->m_cells[1], 9u);
    const LayerEffectInfo* info = Layer_FindById(&live, 2)->m_effectInfo;
    ASSERT_NE(info, nullptr);
    // The effect record is duplicated too, so source and copy can be freed independently.
    EXPECT_NE(info, Layer_FindById(source, 2)->m_effectInfo);
    EXPECT_EQ(static_cast<float*>(info->params[0].values)[0], 0.25f);
    // A second copy replaces the first.
    Layer_CopyRoomLayers(&live, source);
    // Three layers and not six: the copy clears what the room held first, so it can be repeated on
    // the same room.
    EXPECT_EQ(live.m_layerCount, 3);
    EXPECT_EQ(Layer_FindById(&live, 5)->m_elements.count, 3);
}

} // namespace

namespace {

// A value too large for 32 bits gives INT32_MIN even when it is positive, as 1e20 is; it is not
// limited to the largest integer. The -2.9 beside it is in range and drops its fraction.
TEST(RoomLoad, GravityOutsideTheIntegersReadsAsTheSmallestOne) {
    LoadedPackage p(Source("room \"a\" {\n    physics 1 1e20 -2.9 0.1\n}\n"));
    ASSERT_TRUE(p.Loaded()) << p.Errors();
    EXPECT_EQ(Room_Find(0)->m_gravityX, INT32_MIN);
    EXPECT_EQ(Room_Find(0)->m_gravityY, -2);
}

} // namespace
