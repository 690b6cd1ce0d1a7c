/*
 * Writes rooms to bytes, reads the bytes into a second room and compares the two. Saved turns a
 * live room into a string through a SaveWriter, and Restored feeds such a string to a SaveReader
 * and hands back a new room, or null when reading fails. The source room stays alive through the
 * comparison, so the tests check the loaded room against its fields or against literals. A test
 * that gets a room back from Restored owns it and deletes it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "foundation/memory/memory_manager.h"
#include "objects/instances/instance.h"
#include "objects/saves/save_record.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "support/instance_fixture.h"
#include "support/instance_lists.h"

namespace {

// The string holds exactly the bytes up to the buffer's write position, not the buffer's capacity.
// The damage test depends on this, since cutting the string must remove saved data and not unused
// space.
std::string Saved(CRoom& room) {
    // 256 is only the starting size. BUFFER_GROW lets a room with many tiles or elements run past
    // it.
    IBuffer buffer(256, BUFFER_GROW, 1);
    SaveWriter out(&buffer);
    room.Serialise(out);
    // An ASSERT macro returns from the function without a value, so it cannot be used in a
    // function that returns a string. EXPECT records the failure and lets the bytes go back to the
    // caller.
    EXPECT_TRUE(out.Ok());
    return std::string(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.position));
}

// Reads a saved room into a new room; null when it was damaged.
CRoom* Restored(const std::string& bytes) {
    // The buffer is exactly as long as the input and cannot grow, so a read past the last saved
    // byte has nothing to fall back on and must show up as a failed read.
    IBuffer buffer(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
    // The cut loop below starts with an empty string, and then there is nothing to copy. The test
    // skips memcpy there, because it needs valid pointers even for a length of zero.
    if (!bytes.empty()) std::memcpy(buffer.data, bytes.data(), bytes.size());
    SaveReader in(&buffer);
    // The room is on the heap because it is handed to the caller. When Deserialise fails, the room
    // may be filled only in part, and the delete below has to cope with that state.
    auto* room = new CRoom();
    if (room->Deserialise(in)) return room;
    delete room;
    return nullptr;
}

// A room with a view, a legacy tile, a layer of three element kinds and instances in both lists
// comes back as it was, its view rectangle in whole units.
TEST(RoomSave, ARoomComesBackWithItsLayersAndInstances) {
    // This call takes no room, so it works on layer state kept outside any room. It comes before
    // the fixture so that the world is built on a fresh state.
    Layer_ResetState();
    InstanceFixture world;
    CRoom& room = world.Room();
    const int32_t object = world.AddObject("obj_a");
    // The last argument is the depth. 100001 gets 3.0 and 100002 gets 1.0, so the order by depth
    // differs from the order of creation, and the check of the active list below can tell the two
    // apart.
    CInstance* a = world.AddInstance(object, 100001, 3.0f);
    CInstance* b = world.AddInstance(object, 100002, 1.0f);
    CInstance* c = world.AddInstance(object, 100003, 2.0f);
    // Setting the flag and moving the instance are two steps: ApplyActivation acts on the changed
    // flag, and the test then counts on c being in the room's inactive list when it is saved.
    c->SetDeactivated(true);
    room.ApplyActivation(c);
    // A fraction is given on purpose. The view's position is saved in whole units, so 10.7 must
    // come back as 10.0; rounding to the nearest would give 11.
    room.m_views[0].viewX = 10.7f;
    room.m_views[0].portWidth = 321;
    // Six bytes are the five characters of the text and its terminating zero, which the string
    // comparison after loading relies on.
    room.m_caption = static_cast<char*>(MEMORY_ALLOC(6));
    std::memcpy(room.m_caption, "Cave!", 6);
    room.m_tiles = static_cast<CRoomTile*>(MEMORY_ALLOC_ZERO(sizeof(CRoomTile)));
    // The tile array is put in place by hand, so count and capacity have to be set to match its
    // one zeroed entry.
    room.m_tileCount = room.m_tileCapacity = 1;
    room.m_tiles[0].id = 10000007;
    room.m_tiles[0].depth = 5.0f;
    CLayer* layer = Layer_Create(&room, 40, "ground");
    layer->m_hspeed = 1.5f;
    const RValue script = RValue_Number(3.0);
    // Only the begin script is set. The end script stays as Layer_Create left it, so the test also
    // covers how an unset script is saved.
    Layer_SetBeginScript(layer, &script);
    auto* sprite = Layer_NewSpriteElement();
    sprite->m_spriteIndex = 4;
    sprite->m_x = 12.0f;
    Layer_AddElement(&room, layer, sprite, false);
    auto* tilemap = Layer_NewTilemapElement();
    tilemap->m_width = 2;
    tilemap->m_height = 3;
    // The cell count is width times height, here 2 * 3 = 6. The one cell that is not zero is the
    // last, index 5, so a load that stops short or sizes the grid wrongly loses it.
    tilemap->m_cells = static_cast<uint32_t*>(MEMORY_ALLOC_ZERO(6 * sizeof(uint32_t)));
    tilemap->m_cells[5] = 0x10000009u;
    Layer_AddElement(&room, layer, tilemap, false);
    auto* background = Layer_NewBackgroundElement();
    // The settings are a separate block that the element points to, so saving has to follow the
    // pointer. Zeroing the block gives the fields that are not set here a known value.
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
    // The kind is checked before the number is read, because the real member means something only
    // when the value holds a number.
    EXPECT_EQ(RValue_Kind(&restored->m_endScript), KIND_NUMBER);
    EXPECT_EQ(restored->m_endScript.real, -1.0) << "a layer without an end script stores -1";
    std::vector<uint32_t> kinds;
    for (CLayerElementBase* e = restored->m_elements.first; e != nullptr; e = e->m_next) {
        kinds.push_back(e->m_type);
        // Elements come back marked as not initialised, so whatever an element sets up when it is
        // initialised has to be set up again for a loaded room.
        EXPECT_EQ(e->m_initialised, 0);
        if (e->m_type == LAYER_ELEMENT_TILEMAP) {
            auto* t = static_cast<CLayerTilemapElement*>(e);
            // This has to be an ASSERT: cell 5 is read on the next line, and with a smaller grid
            // that read would run past the array.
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
    // The count is asserted first because the next lines follow the list's first pointer, which an
    // empty list could not supply.
    ASSERT_EQ(back->m_inactive.count, 1);
    EXPECT_EQ(back->m_inactive.first->i_id, 100003);
    EXPECT_NE(back->m_inactive.first->m_instanceFlags & INSTANCE_IN_INACTIVE_LIST, 0u);
    // Two instances now carry the id 100001, the live one and the loaded one. A lookup by id must
    // still find the live one, so loading a room may not disturb the running game.
    EXPECT_EQ(Instance_FindById(100001), a) << "the restored room's instances are in no map until it is placed";
    EXPECT_EQ(Instance_FindById(100002), b);
    delete back;

    // Cut anywhere, or a layer count the bytes cannot hold, the room is refused.
    for (size_t cut = 0; cut < bytes.size(); cut += 3) EXPECT_EQ(Restored(bytes.substr(0, cut)), nullptr) << cut;
}

// Distinct values for every saved field, so that a field written or read in a neighbour's place
// shows: whole numbers for what is stored in whole units, the rest with a half.
struct Distinct {
    // One counter feeds all the methods, so a number is used once whatever its type: after Int
    // gives 1, Whole gives 2.0 and Real gives 3.5.
    int32_t next = 1;
    int32_t Int() { return next++; }
    float Whole() { return static_cast<float>(next++); }
    float Real() { return static_cast<float>(next++) + 0.5f; }
    // Word fills all four bytes, so 16 becomes 0x10101010. From 256 on the product wraps around,
    // but the factor is odd, so different numbers still give different words.
    uint32_t Word() { return 0x01010101u * static_cast<uint32_t>(next++); }
    // A truth value cannot be distinct, but two calls in a row see an odd and an even number and
    // so give opposite values. Flags that sit next to each other therefore show a swap.
    bool Truth() { return (next++ & 1) != 0; }
};

// Every field the room, its backgrounds, views, legacy tiles, a layer and each kind of saved
// element keep comes back as it was saved.
TEST(RoomSave, EveryFieldOfARoomAndItsLayersComesBack) {
    // The test fills the whole room before the single save below. A field added to the saved
    // format needs a distinct value here and a comparison further down, or a mix-up would pass
    // unnoticed.
    Layer_ResetState();
    InstanceFixture world;
    CRoom& room = world.Room();
    Distinct d;
    room.m_caption = static_cast<char*>(MEMORY_ALLOC(5));
    std::memcpy(room.m_caption, "Hall", 5);
    room.m_creationCodeName = static_cast<char*>(MEMORY_ALLOC(9));
    std::memcpy(room.m_creationCodeName, "hall_run", 9);
    room.m_width = d.Int();
    room.m_height = d.Int();
    room.m_speed = d.Int();
    room.m_persistent = true;
    room.m_colour = d.Word();
    room.m_showColour = false;
    room.m_viewsEnabled = true;
    // Values in braces are evaluated from left to right. The counter stands at 5 for the first
    // background, so visible is true (5), foreground false (6), index 7 and x 8.5. Each background
    // takes 13 numbers, an odd count, so the next one starts at 18 with its flags the other way
    // round.
    for (CRoomBackground& b : room.m_backgrounds)
        b = {d.Truth(), d.Truth(), d.Int(),  d.Real(), d.Real(), d.Truth(), d.Truth(),
             d.Real(),  d.Real(),  d.Real(), d.Real(), d.Word(), d.Real()};
    // The four view rectangle fields use Whole, because a half would be dropped in saving and the
    // comparison would fail. The angle is kept as a real number, so it gets a half.
    for (CRoomView& v : room.m_views)
        v = {d.Truth(), d.Whole(), d.Whole(), d.Whole(), d.Whole(), d.Int(), d.Int(), d.Int(), d.Int(),
             d.Real(),  d.Int(),   d.Int(),   d.Int(),   d.Int(),   d.Int(), d.Int(), d.Int()};
    room.m_tiles = static_cast<CRoomTile*>(MEMORY_ALLOC_ZERO(2 * sizeof(CRoomTile)));
    room.m_tileCount = room.m_tileCapacity = 2;
    // Both tiles are filled completely, with visible true for the first and false for the second,
    // so the flag is tested in both states and the step from one entry to the next is tested too.
    for (int i = 0; i < 2; ++i)
        room.m_tiles[i] = {d.Real(), d.Real(), d.Int(),  d.Int(),  d.Int(),  d.Int(),  d.Int(),
                           d.Real(), d.Int(),  d.Real(), d.Real(), d.Word(), d.Real(), i == 0};

    CLayer* layer = Layer_Create(&room, d.Int(), "floor");
    layer->m_x = d.Real();
    layer->m_y = d.Real();
    layer->m_hspeed = d.Real();
    layer->m_vspeed = d.Real();
    layer->m_visible = 0;
    layer->m_shader = d.Int();
    const RValue begin = RValue_Number(d.Int());
    const RValue end = RValue_Number(d.Int());
    Layer_SetBeginScript(layer, &begin);
    Layer_SetEndScript(layer, &end);
    RValue fx;
    RValue_InitUndefined(&fx);
    // The value is stored as an int32 and not as a plain number, so the test can see that the kind
    // survives along with the contents. A load that turned it into a real would fail the kind
    // check.
    RValue_SetInt32(&fx, d.Int());
    Layer_SetFxValue(layer, &fx);

    auto* background = Layer_NewBackgroundElement();
    background->m_settings = static_cast<LayerBackgroundSettings*>(MEMORY_ALLOC_ZERO(sizeof(LayerBackgroundSettings)));
    // The reference reaches into the element's own settings block. It is used again after loading,
    // which works because the source room and its elements live until the end of the test.
    LayerBackgroundSettings& bs = *background->m_settings;
    // The flags are written as literals, 1 beside 0 and then 0 beside 1, so that exchanged
    // neighbours differ.
    bs = {1, 0, d.Int(), 0, 1, d.Real(), d.Real(), 1, d.Word(), d.Real(), d.Real(), d.Real(), d.Int()};
    Layer_AddElement(&room, layer, background, false);
    auto* tilemap = Layer_NewTilemapElement();
    tilemap->m_tileSetIndex = d.Int();
    tilemap->m_x = d.Real();
    tilemap->m_y = d.Real();
    // Width and height differ, so writing or reading them in the wrong order shows even though the
    // product stays 6.
    tilemap->m_width = 3;
    tilemap->m_height = 2;
    tilemap->m_animationClock = d.Real();
    tilemap->m_mask = d.Word();
    tilemap->m_cells = static_cast<uint32_t*>(MEMORY_ALLOC_ZERO(6 * sizeof(uint32_t)));
    for (int c = 0; c < 6; ++c) tilemap->m_cells[c] = d.Word();
    Layer_AddElement(&room, layer, tilemap, false);
    auto* sprite = Layer_NewSpriteElement();
    sprite->m_spriteIndex = d.Int();
    sprite->m_imageSpeed = d.Real();
    sprite->m_speedType = d.Int();
    sprite->m_xscale = d.Real();
    sprite->m_yscale = d.Real();
    sprite->m_angle = d.Real();
    sprite->m_colour = d.Word();
    sprite->m_alpha = d.Real();
    sprite->m_x = d.Real();
    sprite->m_y = d.Real();
    Layer_AddElement(&room, layer, sprite, false);
    auto* tile = Layer_NewTileElement();
    tile->m_visible = 1;
    tile->m_index = d.Int();
    tile->m_x = d.Real();
    tile->m_y = d.Real();
    tile->m_width = d.Int();
    tile->m_height = d.Int();
    tile->m_xscale = d.Real();
    tile->m_yscale = d.Real();
    tile->m_spare = d.Real();
    tile->m_colour = d.Word();
    tile->m_alpha = d.Real();
    tile->m_left = d.Int();
    tile->m_top = d.Int();
    Layer_AddElement(&room, layer, tile, false);

    CRoom* back = Restored(Saved(room));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->m_caption, "Hall");
    EXPECT_STREQ(back->m_creationCodeName, "hall_run");
    EXPECT_EQ(back->m_width, room.m_width);
    EXPECT_EQ(back->m_height, room.m_height);
    EXPECT_EQ(back->m_speed, room.m_speed);
    EXPECT_EQ(back->m_persistent, true);
    EXPECT_EQ(back->m_colour, room.m_colour);
    EXPECT_EQ(back->m_showColour, false);
    EXPECT_EQ(back->m_viewsEnabled, true);
    for (int i = 0; i < ROOM_BACKGROUND_COUNT; ++i) {
        const CRoomBackground &a = room.m_backgrounds[i], &b = back->m_backgrounds[i];
        EXPECT_EQ(b.visible, a.visible) << i;
        EXPECT_EQ(b.foreground, a.foreground) << i;
        EXPECT_EQ(b.index, a.index) << i;
        EXPECT_EQ(b.x, a.x) << i;
        EXPECT_EQ(b.y, a.y) << i;
        EXPECT_EQ(b.tileHorizontally, a.tileHorizontally) << i;
        EXPECT_EQ(b.tileVertically, a.tileVertically) << i;
        EXPECT_EQ(b.hspeed, a.hspeed) << i;
        EXPECT_EQ(b.vspeed, a.vspeed) << i;
        EXPECT_EQ(b.xscale, a.xscale) << i;
        EXPECT_EQ(b.yscale, a.yscale) << i;
        EXPECT_EQ(b.blend, a.blend) << i;
        EXPECT_EQ(b.alpha, a.alpha) << i;
    }
    for (int i = 0; i < ROOM_VIEW_COUNT; ++i) {
        const CRoomView &a = room.m_views[i], &b = back->m_views[i];
        EXPECT_EQ(b.visible, a.visible) << i;
        EXPECT_EQ(b.viewX, a.viewX) << i;
        EXPECT_EQ(b.viewY, a.viewY) << i;
        EXPECT_EQ(b.viewWidth, a.viewWidth) << i;
        EXPECT_EQ(b.viewHeight, a.viewHeight) << i;
        EXPECT_EQ(b.portX, a.portX) << i;
        EXPECT_EQ(b.portY, a.portY) << i;
        EXPECT_EQ(b.portWidth, a.portWidth) << i;
        EXPECT_EQ(b.portHeight, a.portHeight) << i;
        EXPECT_EQ(b.angle, a.angle) << i;
        EXPECT_EQ(b.borderX, a.borderX) << i;
        EXPECT_EQ(b.borderY, a.borderY) << i;
        EXPECT_EQ(b.speedX, a.speedX) << i;
        EXPECT_EQ(b.speedY, a.speedY) << i;
        EXPECT_EQ(b.followed, a.followed) << i;
        EXPECT_EQ(b.surfaceId, a.surfaceId) << i;
        EXPECT_EQ(b.cameraId, a.cameraId) << i;
    }
    ASSERT_EQ(back->m_tileCount, 2);
    for (int i = 0; i < 2; ++i) {
        const CRoomTile &a = room.m_tiles[i], &b = back->m_tiles[i];
        EXPECT_EQ(b.x, a.x) << i;
        EXPECT_EQ(b.y, a.y) << i;
        EXPECT_EQ(b.index, a.index) << i;
        EXPECT_EQ(b.left, a.left) << i;
        EXPECT_EQ(b.top, a.top) << i;
        EXPECT_EQ(b.width, a.width) << i;
        EXPECT_EQ(b.height, a.height) << i;
        EXPECT_EQ(b.depth, a.depth) << i;
        EXPECT_EQ(b.id, a.id) << i;
        EXPECT_EQ(b.xscale, a.xscale) << i;
        EXPECT_EQ(b.yscale, a.yscale) << i;
        EXPECT_EQ(b.blend, a.blend) << i;
        EXPECT_EQ(b.alpha, a.alpha) << i;
        EXPECT_EQ(b.visible, a.visible) << i;
    }

    ASSERT_EQ(back->m_layerCount, 1);
    const CLayer* l = back->m_layersFirst;
    EXPECT_EQ(l->m_id, layer->m_id);
    EXPECT_STREQ(l->m_name, "floor");
    EXPECT_EQ(l->m_depth, layer->m_depth);
    EXPECT_EQ(l->m_x, layer->m_x);
    EXPECT_EQ(l->m_y, layer->m_y);
    EXPECT_EQ(l->m_hspeed, layer->m_hspeed);
    EXPECT_EQ(l->m_vspeed, layer->m_vspeed);
    EXPECT_EQ(l->m_visible, 0);
    // The test never sets m_dynamic, so this compares whatever Layer_Create gave the source layer.
    EXPECT_EQ(l->m_dynamic, layer->m_dynamic);
    EXPECT_EQ(l->m_shader, layer->m_shader);
    EXPECT_EQ(l->m_beginScript.real, begin.real);
    EXPECT_EQ(l->m_endScript.real, end.real);
    EXPECT_EQ(RValue_Kind(&l->m_fxValue), KIND_INT32);
    EXPECT_EQ(l->m_fxValue.i32, fx.i32);
    // This counts the elements visited. The checks in the switch run only for elements that are in
    // the list, so without the total a lost element would go unnoticed.
    int kinds = 0;
    for (const CLayerElementBase* e = l->m_elements.first; e != nullptr; e = e->m_next) {
        ++kinds;
        switch (e->m_type) {
        case LAYER_ELEMENT_BACKGROUND: {
            const LayerBackgroundSettings& b = *static_cast<const CLayerBackgroundElement*>(e)->m_settings;
            EXPECT_EQ(b.visible, 1);
            EXPECT_EQ(b.foreground, 0);
            EXPECT_EQ(b.spriteIndex, bs.spriteIndex);
            EXPECT_EQ(b.htiled, 0);
            EXPECT_EQ(b.vtiled, 1);
            EXPECT_EQ(b.xscale, bs.xscale);
            EXPECT_EQ(b.yscale, bs.yscale);
            EXPECT_EQ(b.stretch, 1);
            EXPECT_EQ(b.blend, bs.blend);
            EXPECT_EQ(b.alpha, bs.alpha);
            EXPECT_EQ(b.imageIndex, bs.imageIndex);
            EXPECT_EQ(b.imageSpeed, bs.imageSpeed);
            EXPECT_EQ(b.speedType, bs.speedType);
            // This compares two pointers, not two texts: the loaded element must point at its
            // layer's own name string and not at a copy. The name therefore has to live as long as
            // the element does.
            EXPECT_EQ(e->m_name, l->m_name);
            break;
        }
        case LAYER_ELEMENT_TILEMAP: {
            const auto* t = static_cast<const CLayerTilemapElement*>(e);
            EXPECT_EQ(t->m_tileSetIndex, tilemap->m_tileSetIndex);
            EXPECT_EQ(t->m_x, tilemap->m_x);
            EXPECT_EQ(t->m_y, tilemap->m_y);
            EXPECT_EQ(t->m_width, 3);
            EXPECT_EQ(t->m_height, 2);
            EXPECT_EQ(t->m_animationClock, tilemap->m_animationClock);
            EXPECT_EQ(t->m_mask, tilemap->m_mask);
            // Each cell has its own word, so a grid read in another order or shifted by one cell
            // fails here.
            for (int c = 0; c < 6; ++c) EXPECT_EQ(t->m_cells[c], tilemap->m_cells[c]) << c;
            EXPECT_EQ(e->m_name, l->m_name);
            break;
        }
        case LAYER_ELEMENT_SPRITE: {
            const auto* s = static_cast<const CLayerSpriteElement*>(e);
            EXPECT_EQ(s->m_spriteIndex, sprite->m_spriteIndex);
            EXPECT_EQ(s->m_imageSpeed, sprite->m_imageSpeed);
            EXPECT_EQ(s->m_speedType, sprite->m_speedType);
            EXPECT_EQ(s->m_xscale, sprite->m_xscale);
            EXPECT_EQ(s->m_yscale, sprite->m_yscale);
            EXPECT_EQ(s->m_angle, sprite->m_angle);
            EXPECT_EQ(s->m_colour, sprite->m_colour);
            EXPECT_EQ(s->m_alpha, sprite->m_alpha);
            EXPECT_EQ(s->m_x, sprite->m_x);
            EXPECT_EQ(s->m_y, sprite->m_y);
            // The sprite element differs here from the background settings, whose imageIndex is
            // saved and compared above.
            EXPECT_EQ(s->m_imageIndex, 0.0f) << "image indexes are not saved";
            break;
        }
        case LAYER_ELEMENT_TILE: {
            const auto* t = static_cast<const CLayerTileElement*>(e);
            EXPECT_EQ(t->m_visible, 1);
            EXPECT_EQ(t->m_index, tile->m_index);
            EXPECT_EQ(t->m_x, tile->m_x);
            EXPECT_EQ(t->m_y, tile->m_y);
            EXPECT_EQ(t->m_width, tile->m_width);
            EXPECT_EQ(t->m_height, tile->m_height);
            EXPECT_EQ(t->m_xscale, tile->m_xscale);
            EXPECT_EQ(t->m_yscale, tile->m_yscale);
            EXPECT_EQ(t->m_spare, tile->m_spare);
            EXPECT_EQ(t->m_colour, tile->m_colour);
            EXPECT_EQ(t->m_alpha, tile->m_alpha);
            EXPECT_EQ(t->m_left, tile->m_left);
            EXPECT_EQ(t->m_top, tile->m_top);
            break;
        }
        default:
            ADD_FAILURE() << "an element of kind " << e->m_type << " was not saved";
        }
    }
    EXPECT_EQ(kinds, 4);
    delete back;
}

// A count is refused only when the bytes left cannot hold that many of the smallest entry: a room
// that ends in many legacy tiles, or a layer that ends in many tilemaps without cells, loads.
TEST(RoomSave, ARoomEndingInManyLegacyTilesLoads) {
    Layer_ResetState();
    InstanceFixture world;
    CRoom& room = world.Room();
    // The room has no layers or instances, so little follows the tiles in the save. A check that
    // reckons with too large a size per tile would then find too few bytes left and refuse a good
    // file.
    constexpr int32_t kTiles = 200;
    room.m_tiles = static_cast<CRoomTile*>(MEMORY_ALLOC_ZERO(kTiles * sizeof(CRoomTile)));
    room.m_tileCount = room.m_tileCapacity = kTiles;
    for (int32_t i = 0; i < kTiles; ++i) room.m_tiles[i].id = 10000000 + i;
    CRoom* back = Restored(Saved(room));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->m_tileCount, kTiles);
    // The last tile has the id 10000199. Finding it in the last place shows that all the entries
    // before it were read at the right size.
    EXPECT_EQ(back->m_tiles[kTiles - 1].id, 10000000 + kTiles - 1);
    delete back;
}

TEST(RoomSave, ALayerEndingInManyTilemapsLoads) {
    Layer_ResetState();
    InstanceFixture world;
    CRoom& room = world.Room();
    CLayer* layer = Layer_Create(&room, 0, "maps");
    constexpr int32_t kMaps = 40;
    for (int32_t i = 0; i < kMaps; ++i) {
        auto* map = Layer_NewTilemapElement();
        // The new tilemaps are given no cells, so each one takes the least room an entry can. A
        // check that expected even one cell per map would ask for more bytes than there are.
        map->m_tileSetIndex = i;
        Layer_AddElement(&room, layer, map, false);
    }
    CRoom* back = Restored(Saved(room));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->m_layerCount, 1);
    EXPECT_EQ(back->m_layersFirst->m_elements.count, kMaps);
    delete back;
}

} // namespace
