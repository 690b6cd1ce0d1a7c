/*
 * Runs the layer functions against a bare room with no package behind it: ordering by depth, ids,
 * moving and merging, element lists and lookups, pooled records, tilemap resizing and the room's
 * id lists. Id counters and record pools live outside the room, so the fixture resets them before
 * and after each test and literal ids can be expected. Layers are chained from the room and
 * elements from their layer, and most checks compare such a chain as a whole. A record is taken
 * from a pool and passes to the layer that accepts it; one that no layer took must be freed by the
 * test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/memory/memory_manager.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"

namespace {

// A room of its own and fresh layer counters: element ids from 0, no data layer ids.
class Layers : public ::testing::Test {
protected:
    void SetUp() override {
        Layer_ResetState();
        room = new CRoom();
    }
    // Undoes SetUp in reverse: the room goes while the layer state it was filled from is still in
    // place, and the reset leaves no counters behind for the next test.
    void TearDown() override {
        delete room;
        Layer_ResetState();
    }

    // Follows the forward links alone, so a wrong m_layersLast or layer count does not show here
    // and is checked separately.
    std::vector<CLayer*> Order() {
        std::vector<CLayer*> order;
        for (CLayer* l = room->m_layersFirst; l != nullptr; l = l->m_next) order.push_back(l);
        return order;
    }
    std::vector<int32_t> ElementIds(CLayer* layer) {
        std::vector<int32_t> ids;
        for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next) ids.push_back(e->m_id);
        return ids;
    }
    // Returns the id the element was given. The final false adds the element without initialising
    // it, which is enough for tests about order and ids.
    int32_t AddSprite(CLayer* layer) { return Layer_AddElement(room, layer, Layer_NewSpriteElement(), false); }

    CRoom* room = nullptr;
};

TEST_F(Layers, EqualDepthsKeepTheOrderTheyJoinedAndDepthsAscend) {
    CLayer* first = Layer_Create(room, 100, "first");
    CLayer* second = Layer_Create(room, 100, "second");
    CLayer* low = Layer_Create(room, -5, nullptr);
    CLayer* third = Layer_Create(room, 100, "third");
    CLayer* high = Layer_Create(room, 200, "high");
    EXPECT_EQ(Order(), (std::vector<CLayer*>{low, first, second, third, high}));
    EXPECT_EQ(room->m_layerCount, 5);
    EXPECT_EQ(room->m_layersLast, high);
    // Three layers share depth 100 and the front one answers. A depth between two layers, such as
    // 150, finds nothing rather than the nearest.
    EXPECT_EQ(Layer_FindAtDepth(room, 100, false), first);
    EXPECT_EQ(Layer_FindAtDepth(room, 150, false), nullptr);
    // Layer names compare without regard to case. The layer at -5 was made with a null name, yet
    // asking for null does not find it.
    EXPECT_EQ(Layer_FindByName(room, "THIRD"), third);
    EXPECT_EQ(Layer_FindByName(room, nullptr), nullptr);
    // Positions count from zero in depth order: low is 0, first is 1, second is 2, and 5 is one
    // past the end.
    EXPECT_EQ(Layer_GetNth(room, 2), second);
    EXPECT_EQ(Layer_GetNth(room, 5), nullptr);
    EXPECT_EQ(Layer_GetDepthById(room, high->m_id), 200);
    EXPECT_EQ(Layer_GetDepthById(room, 999), -1);
    EXPECT_EQ(Layer_FindById(nullptr, first->m_id), nullptr);
}

// A new layer takes one more than the highest id known so far, so it cannot clash with an id from
// the data. With 57 recorded come 58 and 59; recording 80 moves the next one to 81.
TEST_F(Layers, RunTimeIdsFollowTheHighestDataId) {
    Layer_SetMaxDataLayerId(57);
    EXPECT_EQ(Layer_Create(room, 0, "a")->m_id, 58);
    EXPECT_EQ(Layer_CreateAtDepth(room, 0)->m_id, 59);
    Layer_SetMaxDataLayerId(80);
    EXPECT_EQ(Layer_Create(room, 0, "b")->m_id, 81);
    // A layer made for no room is still a record with an id.
    CLayer* loose = Layer_Create(nullptr, 0, "loose");
    EXPECT_EQ(loose->m_id, 82);
    // No room holds this layer, so the test has to give the record back itself.
    Layer_FreeLayerRecord(loose);
}

// The direction of the move decides the side among equals: a layer coming down lands before those
// already at the depth, one going up lands after them.
TEST_F(Layers, MovingALayerPlacesItAmongEqualDepths) {
    CLayer* at50 = Layer_Create(room, 50, "fifty");
    CLayer* mover = Layer_Create(room, 100, "mover");
    CLayer* zero = Layer_Create(room, 0, "zero");
    // Down onto 50: before the layer already there.
    Layer_SetDepth(room, mover, 50, false);
    EXPECT_EQ(Order(), (std::vector<CLayer*>{zero, mover, at50}));
    // Up from 0 onto 50: after both.
    Layer_SetDepth(room, zero, 50, false);
    EXPECT_EQ(Order(), (std::vector<CLayer*>{mover, at50, zero}));
    // Past every layer, and back below them all.
    Layer_SetDepthById(room, mover->m_id, 500, false);
    EXPECT_EQ(Order(), (std::vector<CLayer*>{at50, zero, mover}));
    Layer_SetDepth(room, mover, -500, false);
    EXPECT_EQ(Order(), (std::vector<CLayer*>{mover, at50, zero}));
    // The mover was the tail while at 500, so taking it to the front has to hand m_layersLast back
    // to zero.
    EXPECT_EQ(room->m_layersLast, zero);
}

// The last argument of Layer_SetDepth permits merging. It takes effect when the layer moves up
// onto a depth where another dynamic layer stands; the mover then disappears and its elements
// change owner.
TEST_F(Layers, ADynamicLayerMovingUpMergesIntoAnEqualDynamicLayerAndDownDoesNot) {
    CLayer* target = Layer_CreateAtDepth(room, 105);
    const int32_t t1 = AddSprite(target);
    CLayer* mover = Layer_CreateAtDepth(room, 100);
    const int32_t m1 = AddSprite(mover);
    const int32_t m2 = AddSprite(mover);
    const int32_t moverId = mover->m_id;
    Layer_SetDepth(room, mover, 105, true);
    EXPECT_EQ(Order(), (std::vector<CLayer*>{target}));
    EXPECT_EQ(Layer_FindById(room, moverId), nullptr);
    // The mover's own list reads m2, m1, as newer elements go in front. It is appended behind t1
    // in that order.
    EXPECT_EQ(ElementIds(target), (std::vector<int32_t>{t1, m2, m1}));
    CLayer* found = nullptr;
    // Elements keep their ids through a merge, so ids held by callers stay valid, and the lookup
    // reports the new owner.
    EXPECT_NE(Layer_FindElement(room, m1, &found), nullptr);
    EXPECT_EQ(found, target);

    CLayer* above = Layer_CreateAtDepth(room, 110);
    AddSprite(above);
    Layer_SetDepth(room, above, 105, true);
    // Coming down from 110 to 105 keeps both layers and places the mover in front, as in a move
    // without merging.
    EXPECT_EQ(Order(), (std::vector<CLayer*>{above, target}));
    // A named layer at the same depth is never merged into.
    CLayer* named = Layer_Create(room, 120, "named");
    CLayer* lone = Layer_CreateAtDepth(room, 90);
    Layer_SetDepth(room, lone, 120, true);
    EXPECT_EQ(Order().back(), lone);
    EXPECT_EQ(Layer_FindById(room, named->m_id), named);
}

TEST_F(Layers, ElementIdsAreNeverReusedAndLookupsForgetRemovedElements) {
    CLayer* layer = Layer_Create(room, 0, "a");
    EXPECT_EQ(AddSprite(layer), 0);
    const int32_t second = AddSprite(layer);
    EXPECT_EQ(second, 1);
    CLayer* found = nullptr;
    ASSERT_NE(Layer_FindElement(room, second, &found), nullptr);
    // A lookup leaves its result in the room's cache. Removal has to clear that entry, or the next
    // lookup of the same id would return a record already given back.
    EXPECT_EQ(room->m_elementCache->m_id, second);
    Layer_DestroyElement(room, second, false, false);
    // Even the cached one is gone.
    EXPECT_EQ(Layer_FindElement(room, second, nullptr), nullptr);
    EXPECT_EQ(room->m_elementCache, nullptr);
    // Ids 0 and 1 were handed out, and destroying 1 does not step the counter back.
    EXPECT_EQ(AddSprite(layer), 2);
    // Not taken without a layer: the caller keeps the record.
    CLayerSpriteElement* refused = Layer_NewSpriteElement();
    EXPECT_EQ(Layer_AddElement(room, nullptr, refused, false), -1);
    Layer_FreeElementRecord(refused);
    EXPECT_EQ(Layer_FindElementInLayer(layer, 2)->m_id, 2);
    EXPECT_EQ(Layer_FindElementInLayer(layer, 1), nullptr);
}

TEST_F(Layers, NewElementsGoInFrontOfOlderOnesAndBehindActiveInstances) {
    CLayer* layer = Layer_Create(room, 0, "a");
    const int32_t a = AddSprite(layer);
    const int32_t b = AddSprite(layer);
    const int32_t c = AddSprite(layer);
    EXPECT_EQ(ElementIds(layer), (std::vector<int32_t>{c, b, a}));
    // An instance element goes to the head; an unattached one does not hold back later elements.
    CLayerInstanceElement* unattached = Layer_NewInstanceElement();
    unattached->m_instanceId = 100001;
    const int32_t i = Layer_AddElement(room, layer, unattached, false);
    EXPECT_EQ(ElementIds(layer).front(), i);
    const int32_t d = AddSprite(layer);
    // The unattached element names an instance id but has no instance, so it does not count as
    // active and d goes in front of it.
    EXPECT_EQ(ElementIds(layer), (std::vector<int32_t>{d, i, c, b, a}));
    EXPECT_EQ(Layer_GetInstanceLayerId(room, 100001), layer->m_id);
    // At the tail when asked.
    CLayerSpriteElement* last = Layer_NewSpriteElement();
    // A fresh record has id -1, and the test draws an id for it before linking it directly.
    last->m_id = Layer_NewElementId();
    Layer_LinkElement(room, layer, last, true);
    EXPECT_EQ(ElementIds(layer).back(), last->m_id);
}

TEST_F(Layers, ElementsAtADepthNeedALayerUnlessOneMayBeMade) {
    CLayerSpriteElement* refused = Layer_NewSpriteElement();
    EXPECT_EQ(Layer_AddElementAtDepth(room, 40, refused, false, false), -1);
    Layer_FreeElementRecord(refused);
    EXPECT_EQ(room->m_layerCount, 0);
    // With both flags true the missing layer is made at depth 40, marked dynamic, and the element
    // is initialised as it joins.
    const int32_t id = Layer_AddElementAtDepth(room, 40, Layer_NewSpriteElement(), true, true);
    ASSERT_EQ(room->m_layerCount, 1);
    EXPECT_TRUE(room->m_layersFirst->m_dynamic);
    CLayer* layer = nullptr;
    CLayerElementBase* e = Layer_FindElement(room, id, &layer);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->m_initialised);
    // The last element of a dynamic layer takes the layer with it when asked; a named layer stays.
    Layer_DestroyElement(room, id, true, false);
    EXPECT_EQ(room->m_layerCount, 0);
    CLayer* named = Layer_Create(room, 0, "named");
    Layer_DestroyElement(room, AddSprite(named), true, false);
    EXPECT_EQ(room->m_layerCount, 1);
}

TEST_F(Layers, TilemapResizeKeepsTheTopLeftCells) {
    CLayer* layer = Layer_Create(room, 0, "tiles");
    CLayerTilemapElement* map = Layer_NewTilemapElement();
    map->m_width = 4;
    map->m_height = 3;
    // The test never frees these cells: they belong to the map once assigned, so they come from
    // the memory manager.
    map->m_cells = static_cast<uint32_t*>(MEMORY_ALLOC(12 * sizeof(uint32_t)));
    for (uint32_t i = 0; i < 12; ++i) map->m_cells[i] = i + 1;
    Layer_AddElement(room, layer, map, false);
    Tilemap_Resize(map, 2, 5);
    ASSERT_EQ(map->m_width, 2);
    ASSERT_EQ(map->m_height, 5);
    // Cells lie row by row, so the old rows start at 1, 5 and 9. Two columns of each survive, and
    // the two added rows are zero.
    const uint32_t expected[] = {1, 2, 5, 6, 9, 10, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(map->m_cells[i], expected[i]) << i;
    // Sizes below one are raised to one, so 0 by -3 becomes a single cell that keeps its value.
    Tilemap_Resize(map, 0, -3);
    EXPECT_EQ(map->m_width, 1);
    EXPECT_EQ(map->m_height, 1);
    EXPECT_EQ(map->m_cells[0], 1u);
}

TEST_F(Layers, RemovedRecordsGoBackToTheirPoolsWithTheirDefaults) {
    CLayer* layer = Layer_Create(room, 0, "a");
    CLayerSpriteElement* sprite = Layer_NewSpriteElement();
    // Counted after the sprite has left the pool, so its return shows as one more.
    const int32_t before = Layer_PoolFreeCount(LAYER_ELEMENT_SPRITE);
    sprite->m_spriteIndex = 7;
    sprite->m_alpha = 0.5f;
    Layer_AddElement(room, layer, sprite, true);
    Layer_Destroy(room, layer->m_id);
    EXPECT_EQ(room->m_layerCount, 0);
    EXPECT_EQ(Layer_PoolFreeCount(LAYER_ELEMENT_SPRITE), before + 1);
    CLayerSpriteElement* again = Layer_NewSpriteElement();
    EXPECT_EQ(again, sprite); // the head of the pool
    // The 7 and 0.5 set above must not reach the next user of the record.
    EXPECT_EQ(again->m_id, -1);
    EXPECT_EQ(again->m_spriteIndex, -1);
    EXPECT_EQ(again->m_alpha, 1.0f);
    EXPECT_EQ(again->m_initialised, 0);
    Layer_FreeElementRecord(again);
}

TEST_F(Layers, PoolsGrowWhenTheyRunDry) {
    // Starts the pools afresh, so the counts below do not depend on what other tests took.
    Layer_InitPools();
    std::vector<CLayerElementBase*> taken;
    for (int i = 0; i < 40; ++i) taken.push_back(Layer_NewElement(LAYER_ELEMENT_BACKGROUND));
    // 32 at first, then 32 more, and the next growth is 64.
    EXPECT_EQ(Layer_PoolFreeCount(LAYER_ELEMENT_BACKGROUND), 24);
    EXPECT_EQ(g_Rooms.layers.elements[LAYER_ELEMENT_BACKGROUND].growth, 64);
    for (CLayerElementBase* e : taken) Layer_FreeElementRecord(e);
    EXPECT_EQ(Layer_PoolFreeCount(LAYER_ELEMENT_BACKGROUND), 64);
    EXPECT_EQ(Layer_NewElement(LAYER_ELEMENT_UNDEFINED), nullptr);
}

TEST_F(Layers, SequenceElementsJoinTheRoomsListWhileInitialised) {
    CLayer* layer = Layer_Create(room, 0, "seq");
    const int32_t id = Layer_AddElement(room, layer, Layer_NewSequenceElement(), true);
    ASSERT_EQ(room->m_sequenceElements.count, 1);
    EXPECT_EQ(room->m_sequenceElements.ids[0], id);
    // Releasing ends the initialised state and empties the room's list, but the element stays in
    // its layer and can still be found.
    Layer_ReleaseRoomElements(room);
    EXPECT_EQ(room->m_sequenceElements.count, 0);
    EXPECT_FALSE(Layer_FindElement(room, id, nullptr)->m_initialised);
}

TEST_F(Layers, FxLayerIdsAreKeptOnceAndRemovedByMovingTheLast) {
    room->AddFxLayer(3);
    room->AddFxLayer(5);
    room->AddFxLayer(3);
    room->AddFxLayer(9);
    ASSERT_EQ(room->m_fxLayers.count, 3);
    room->RemoveFxLayer(3);
    // The list was 3, 5, 9, the repeated 3 being ignored. Removing 3 puts the last id in its
    // place, giving 9, 5, so the order is not kept.
    EXPECT_EQ(room->m_fxLayers.ids[0], 9);
    EXPECT_EQ(room->m_fxLayers.count, 2);
    room->ClearFxLayers();
    EXPECT_EQ(room->m_fxLayers.count, 0);
}

// Null rooms, layers and elements, and ids that match nothing, must be tolerated; apart from the
// two checks, getting through the calls is the test.
TEST_F(Layers, NullArgumentsChangeNothing) {
    EXPECT_EQ(Layer_FindElement(nullptr, 0, nullptr), nullptr);
    Layer_SetDepth(nullptr, nullptr, 3, true);
    Layer_Destroy(room, 12345);
    Layer_DestroyElement(room, 12345, true, true);
    Layer_MoveElement(room, nullptr, nullptr);
    Layer_InsertIntoRoom(nullptr, nullptr);
    Tilemap_Resize(nullptr, 1, 1);
    EXPECT_EQ(room->m_layerCount, 0);
}

} // namespace
