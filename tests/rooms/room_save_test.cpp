#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "foundation/memory_manager.h"
#include "objects/instance.h"
#include "objects/save_record.h"
#include "rooms/layer_scripts.h"
#include "rooms/layers.h"
#include "rooms/room.h"
#include "support/instance_fixture.h"
#include "support/instance_lists.h"

namespace {

std::string Saved(CRoom& room) {
    IBuffer buffer(256, BUFFER_GROW, 1);
    SaveWriter out(&buffer);
    room.Serialise(out);
    EXPECT_TRUE(out.Ok());
    return std::string(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.position));
}

// Reads a saved room into a new room; null when it was damaged.
CRoom* Restored(const std::string& bytes) {
    IBuffer buffer(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
    if (!bytes.empty()) std::memcpy(buffer.data, bytes.data(), bytes.size());
    SaveReader in(&buffer);
    auto* room = new CRoom();
    if (room->Deserialise(in)) return room;
    delete room;
    return nullptr;
}

// A room with a view, a legacy tile, a layer of three element kinds and instances in both lists
// comes back as it was, its view rectangle in whole units.
TEST(RoomSave, ARoomComesBackWithItsLayersAndInstances) {
    Layer_ResetState();
    InstanceFixture world;
    CRoom& room = world.Room();
    const int32_t object = world.AddObject("obj_a");
    CInstance* a = world.AddInstance(object, 100001, 3.0f);
    CInstance* b = world.AddInstance(object, 100002, 1.0f);
    CInstance* c = world.AddInstance(object, 100003, 2.0f);
    c->SetDeactivated(true);
    room.ApplyActivation(c);
    room.m_views[0].viewX = 10.7f;
    room.m_views[0].portWidth = 321;
    room.m_caption = static_cast<char*>(MEMORY_ALLOC(6));
    std::memcpy(room.m_caption, "Cave!", 6);
    room.m_tiles = static_cast<CRoomTile*>(MEMORY_ALLOC_ZERO(sizeof(CRoomTile)));
    room.m_tileCount = room.m_tileCapacity = 1;
    room.m_tiles[0].id = 10000007;
    room.m_tiles[0].depth = 5.0f;
    CLayer* layer = Layer_Create(&room, 40, "ground");
    layer->m_hspeed = 1.5f;
    const RValue script = RValue_Number(3.0);
    Layer_SetBeginScript(layer, &script);
    auto* sprite = Layer_NewSpriteElement();
    sprite->m_spriteIndex = 4;
    sprite->m_x = 12.0f;
    Layer_AddElement(&room, layer, sprite, false);
    auto* tilemap = Layer_NewTilemapElement();
    tilemap->m_width = 2;
    tilemap->m_height = 3;
    tilemap->m_cells = static_cast<uint32_t*>(MEMORY_ALLOC_ZERO(6 * sizeof(uint32_t)));
    tilemap->m_cells[5] = 0x10000009u;
    Layer_AddElement(&room, layer, tilemap, false);
    auto* background = Layer_NewBackgroundElement();
    background->m_settings = static_cast<LayerBackgroundSettings*>(MEMORY_ALLOC_ZERO(sizeof(LayerBackgroundSettings)));
    background->m_settings->alpha = 0.25f;
    Layer_AddElement(&room, layer, background, false);

    const std::string bytes = Saved(room);
    CRoom* back = Restored(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->m_caption, "Cave!");
    EXPECT_EQ(back->m_views[0].viewX, 10.0f);
    EXPECT_EQ(back->m_views[0].portWidth, 321);
    ASSERT_EQ(back->m_tileCount, 1);
    EXPECT_EQ(back->m_tiles[0].id, 10000007);
    EXPECT_EQ(back->m_tiles[0].depth, 5.0f);
    ASSERT_EQ(back->m_layerCount, 1);
    CLayer* restored = back->m_layersFirst;
    EXPECT_EQ(restored->m_id, layer->m_id);
    EXPECT_STREQ(restored->m_name, "ground");
    EXPECT_EQ(restored->m_depth, 40);
    EXPECT_EQ(restored->m_hspeed, 1.5f);
    EXPECT_EQ(restored->m_beginScript.real, 3.0);
    EXPECT_EQ(RValue_Kind(&restored->m_endScript), KIND_NUMBER);
    EXPECT_EQ(restored->m_endScript.real, -1.0) << "a layer without an end script stores -1";
    std::vector<uint32_t> kinds;
    for (CLayerElementBase* e = restored->m_elements.first; e != nullptr; e = e->m_next) {
        kinds.push_back(e->m_type);
        EXPECT_EQ(e->m_initialised, 0);
        if (e->m_type == LAYER_ELEMENT_TILEMAP) {
            auto* t = static_cast<CLayerTilemapElement*>(e);
            ASSERT_EQ(t->m_width * t->m_height, 6);
            EXPECT_EQ(t->m_cells[5], 0x10000009u);
        }
        if (e->m_type == LAYER_ELEMENT_SPRITE) {
            EXPECT_EQ(static_cast<CLayerSpriteElement*>(e)->m_x, 12.0f);
        }
        if (e->m_type == LAYER_ELEMENT_BACKGROUND) {
            EXPECT_EQ(static_cast<CLayerBackgroundElement*>(e)->m_settings->alpha, 0.25f);
        }
    }
    // Each group is linked in front of the one before: sprites, then tilemaps, then backgrounds.
    EXPECT_EQ(kinds, (std::vector<uint32_t>{LAYER_ELEMENT_SPRITE, LAYER_ELEMENT_TILEMAP, LAYER_ELEMENT_BACKGROUND}));

    std::vector<int32_t> active;
    for (CInstance* i : RoomInstances(back->m_active)) active.push_back(i->i_id);
    EXPECT_EQ(active, (std::vector<int32_t>{100002, 100001})) << "by depth";
    ASSERT_EQ(back->m_inactive.count, 1);
    EXPECT_EQ(back->m_inactive.first->i_id, 100003);
    EXPECT_NE(back->m_inactive.first->m_instanceFlags & INSTANCE_IN_INACTIVE_LIST, 0u);
    EXPECT_EQ(Instance_FindById(100001), a) << "the restored room's instances are in no map until it is placed";
    EXPECT_EQ(Instance_FindById(100002), b);
    delete back;

    // Cut anywhere, or a layer count the bytes cannot hold, the room is refused.
    for (size_t cut = 0; cut < bytes.size(); cut += 3) EXPECT_EQ(Restored(bytes.substr(0, cut)), nullptr) << cut;
}

} // namespace
