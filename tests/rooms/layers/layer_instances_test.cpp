/*
 * Exercises how room instances are bound to layers: placement by depth or by layer id, depth
 * changes, activation order, room start and end, and destruction. Each test runs on a fixture that
 * switches on the layer model, resets the layer state and adds one object. Instances are then
 * created unattached, handed to a layer call, and checked from both sides: the layer's list and
 * element counts, and the instance's own layer id, depth and flags. The package format is a shared
 * setting, so it is saved before each test and put back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/run/run_settings.h"
#include "objects/instances/instance.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/gc/collector.h"
#include "support/console_capture.h"
#include "support/instance_fixture.h"

namespace {

// Instances of one object in the fixture's room, in the layer model of the newer package format.
class LayerInstances : public ::testing::Test {
protected:
    // The old setting has to be read before it is overwritten, since TearDown restores it from
    // newerBefore. The object comes last because Add needs its index for every instance.
    void SetUp() override {
        newerBefore = RunSettings_NewPackageFormat();
        RunSettings_SetNewPackageFormat(true);
        Layer_ResetState();
        object = world.AddObject("obj");
    }
    void TearDown() override {
        RunSettings_SetNewPackageFormat(newerBefore);
    }

    // The instance is in the room but on no layer yet, so each test chooses for itself how it gets
    // attached.
    CInstance* Add(int32_t id, float depth) {
        CInstance* instance = world.AddInstance(object, id, depth);
        return instance;
    }
    CRoom* Room() { return &world.Room(); }
    // Follows m_next from the head, so the vector has the room's own list order, and a room
    // without layers gives an empty vector.
    std::vector<CLayer*> Order() {
        std::vector<CLayer*> order;
        for (CLayer* l = Room()->m_layersFirst; l != nullptr; l = l->m_next) order.push_back(l);
        return order;
    }
    // The cast is unchecked: pass only an element known to hold an instance, not a sprite element
    // and not null.
    static CInstance* InstanceAt(const CLayerElementBase* e) {
        return static_cast<const CLayerInstanceElement*>(e)->m_instance;
    }

    bool newerBefore = false;
    InstanceFixture world;
    int32_t object = 0;
};

TEST_F(LayerInstances, PlacingUsesTheDynamicLayerOfTheTruncatedDepth) {
    CInstance* a = Add(100001, -3.7f);
    CInstance* b = Add(100002, 99.9f);
    Layer_PlaceInstance(Room(), a);
    Layer_PlaceInstance(Room(), b);
    ASSERT_EQ(Room()->m_layerCount, 2);
    // Truncation goes toward zero, so -3.7 gives -3 where rounding down would give -4. The
    // instance's own depth is rewritten to match its layer.
    EXPECT_EQ(Layer_FindById(Room(), a->m_layerId)->m_depth, -3);
    EXPECT_EQ(a->i_depth, -3.0f);
    EXPECT_EQ(Layer_FindById(Room(), b->m_layerId)->m_depth, 99);
    EXPECT_TRUE(a->m_instanceFlags & INSTANCE_ON_LAYER);
    EXPECT_EQ(Layer_GetInstanceLayerId(Room(), 100002), b->m_layerId);

    // A named layer at the depth is passed over: a dynamic layer joins after it.
    CLayer* named = Layer_Create(Room(), 40, "named");
    CInstance* c = Add(100003, 40.0f);
    Layer_PlaceInstance(Room(), c);
    CLayer* dynamic = Layer_FindById(Room(), c->m_layerId);
    EXPECT_NE(dynamic, named);
    EXPECT_TRUE(dynamic->m_dynamic);
    // The dynamic layer follows the named one of equal depth directly in the list.
    EXPECT_EQ(named->m_next, dynamic);

    // A layer id that names a layer wins over the depth, and the depth follows the layer.
    CInstance* d = Add(100004, 7.0f);
    // The id must be set before placing. Without it, depth 7 would decide; with it, the instance
    // joins the layer at 40 and its depth changes from 7 to 40.
    d->m_layerId = named->m_id;
    Layer_PlaceInstance(Room(), d);
    EXPECT_EQ(d->m_layerId, named->m_id);
    EXPECT_EQ(d->i_depth, 40.0f);
}

TEST_F(LayerInstances, TheOlderFormatHasNoLayerModel) {
    RunSettings_SetNewPackageFormat(false);
    CInstance* a = Add(100001, 10.0f);
    // With the older format set, the call returns without creating a layer or touching the flag.
    // TearDown undoes the setting even though the test changed it again.
    Layer_PlaceInstance(Room(), a);
    EXPECT_EQ(Room()->m_layerCount, 0);
    EXPECT_FALSE(a->m_instanceFlags & INSTANCE_ON_LAYER);
}

TEST_F(LayerInstances, ALoneInstanceDragsItsLayerAndAFarMoveChangesLayer) {
    CInstance* a = Add(100001, 100.0f);
    Layer_PlaceInstance(Room(), a);
    CLayer* layer = Layer_FindById(Room(), a->m_layerId);
    // A move of 10, from 100 to 110, keeps the same layer and shifts its depth. The later move of
    // 40, from 110 to 150, goes to a different layer.
    a->i_depth = 110.0f;
    Layer_InstanceDepthChanged(Room(), a);
    EXPECT_EQ(layer->m_depth, 110);
    EXPECT_EQ(a->m_layerId, layer->m_id);
    // The id is copied because the next depth change destroys this layer, after which the pointer
    // must not be read.
    const int32_t oldId = layer->m_id;
    a->i_depth = 150.0f;
    Layer_InstanceDepthChanged(Room(), a);
    EXPECT_EQ(Layer_FindById(Room(), oldId), nullptr); // emptied and destroyed
    ASSERT_EQ(Room()->m_layerCount, 1);
    EXPECT_EQ(Layer_FindById(Room(), a->m_layerId)->m_depth, 150);
    // The lookup by instance id has to agree with the field in the instance after the change of
    // layer.
    EXPECT_EQ(Layer_GetInstanceLayerId(Room(), 100001), a->m_layerId);
}

TEST_F(LayerInstances, ALoneInstanceMergesUpwardButNotDownward) {
    CInstance* mover = Add(100001, 100.0f);
    CInstance* resident = Add(100002, 105.0f);
    Layer_PlaceInstance(Room(), mover);
    Layer_PlaceInstance(Room(), resident);
    const int32_t residentLayer = resident->m_layerId;
    // Moving up from 100 to 105 reaches the depth of the resident's layer. The mover's layer is
    // merged into it, so one layer with two elements is left.
    mover->i_depth = 105.0f;
    Layer_InstanceDepthChanged(Room(), mover);
    ASSERT_EQ(Room()->m_layerCount, 1);
    EXPECT_EQ(mover->m_layerId, residentLayer);
    CLayer* merged = Layer_FindById(Room(), residentLayer);
    EXPECT_EQ(merged->m_elements.count, 2);
    EXPECT_EQ(InstanceAt(merged->m_elements.last), mover); // the moving layer's elements at the tail

    // From 110 down to 105: no merge, and the moved layer stands first.
    CInstance* above = Add(100003, 110.0f);
    Layer_PlaceInstance(Room(), above);
    CLayer* aboveLayer = Layer_FindById(Room(), above->m_layerId);
    above->i_depth = 105.0f;
    Layer_InstanceDepthChanged(Room(), above);
    // Two entries show that no merge took place, although the move ended at the depth of the
    // merged layer.
    EXPECT_EQ(Order(), (std::vector<CLayer*>{aboveLayer, merged}));
}

TEST_F(LayerInstances, AddingTwiceDoesNothingAndAnAttachedElementIsReported) {
    CInstance* a = Add(100001, 0.0f);
    CLayer* layer = Layer_Create(Room(), 0, "main");
    Layer_AddInstance(Room(), layer, a);
    // The instance already carries INSTANCE_ON_LAYER, so the repeated call adds no second element.
    Layer_AddInstance(Room(), layer, a);
    EXPECT_EQ(layer->m_elements.count, 1);
    ConsoleCapture consoles;
    a->m_instanceFlags &= ~INSTANCE_ON_LAYER; // as if the flag were lost
    // With the flag cleared, the existing element still gives the instance away: the call prints a
    // message and the count stays 1.
    Layer_AddInstance(Room(), layer, a);
    EXPECT_EQ(consoles.Output(), "Attempting to add instance 100001 multiple times to a layer\n");
    EXPECT_EQ(layer->m_elements.count, 1);
    // The flag is put back so that the removal below starts from a consistent instance.
    a->m_instanceFlags |= INSTANCE_ON_LAYER;
    CLayer* other = Layer_Create(Room(), 5, "other");
    Layer_RemoveInstance(Room(), other, a);
    // The capture accumulates, so the first message is cut off up to and including its newline
    // before the second is compared.
    EXPECT_EQ(consoles.Output().substr(consoles.Output().find('\n') + 1),
              "Layer system integrity compromised, instance 100001 not on layer " + std::to_string(other->m_id) + "\n");
    EXPECT_EQ(a->m_layerId, layer->m_id);
}

TEST_F(LayerInstances, DeactivatedInstancesStandAtTheTail) {
    CLayer* layer = Layer_Create(Room(), 0, "main");
    CInstance* a = Add(100001, 0.0f);
    CInstance* b = Add(100002, 0.0f);
    Layer_AddInstance(Room(), layer, a);
    Layer_AddInstance(Room(), layer, b);
    CLayerSpriteElement* sprite = Layer_NewSpriteElement();
    Layer_AddElement(Room(), layer, sprite, false);
    // b, a, then the sprite behind the active instances.
    EXPECT_EQ(InstanceAt(layer->m_elements.first), b);
    EXPECT_EQ(layer->m_elements.last, sprite);
    b->m_instanceFlags |= INSTANCE_DEACTIVATED;
    // Changing the flag alone does not reorder the list; this call does. The order goes from b, a,
    // sprite to a, sprite, b.
    Layer_UpdateInstanceOrder(Room(), b);
    EXPECT_EQ(InstanceAt(layer->m_elements.last), b);
    // A new sprite goes behind the leading active instance, in front of the deactivated one.
    CLayerSpriteElement* second = Layer_NewSpriteElement();
    Layer_AddElement(Room(), layer, second, false);
    EXPECT_EQ(layer->m_elements.first->m_next, second);
    b->m_instanceFlags &= ~INSTANCE_DEACTIVATED;
    // Once active again, b returns to the head: b, a, second, sprite.
    Layer_UpdateInstanceOrder(Room(), b);
    EXPECT_EQ(InstanceAt(layer->m_elements.first), b);
    // Moving every deactivated element to the tail keeps the count.
    a->m_instanceFlags |= INSTANCE_DEACTIVATED;
    b->m_instanceFlags |= INSTANCE_DEACTIVATED;
    // Both instances go behind the sprites, and their relative order turns round: b, a, second,
    // sprite becomes second, sprite, a, b.
    Layer_MoveDeactivatedToTail(layer);
    EXPECT_EQ(layer->m_elements.count, 4);
    EXPECT_EQ(InstanceAt(layer->m_elements.last), b);
    EXPECT_EQ(InstanceAt(layer->m_elements.last->m_previous), a);
    a->m_instanceFlags &= ~INSTANCE_DEACTIVATED;
    b->m_instanceFlags &= ~INSTANCE_DEACTIVATED;
}

TEST_F(LayerInstances, TheLastInstanceLeavingADynamicLayerDestroysIt) {
    CInstance* a = Add(100001, 30.0f);
    Layer_PlaceInstance(Room(), a);
    Room()->RemoveInstanceFromLayer(a);
    EXPECT_EQ(Room()->m_layerCount, 0);
    EXPECT_EQ(a->m_layerId, -1);
    EXPECT_FALSE(a->m_instanceFlags & INSTANCE_ON_LAYER);
    // A named layer at the same depth outlives its last instance, unlike the dynamic one above, so
    // the count stays at 1.
    CLayer* named = Layer_Create(Room(), 30, "named");
    Layer_AddInstance(Room(), named, a);
    Layer_RemoveInstance(Room(), named, a);
    EXPECT_EQ(Room()->m_layerCount, 1);
    // Removal also drops the instance from the room's id map.
    EXPECT_EQ(LayerInstanceMap_Find(Room(), 100001), nullptr);
}

TEST_F(LayerInstances, RoomStartAttachesElementsByIdAndPlacesTheRest) {
    CLayer* layer = Layer_Create(Room(), 20, "instances");
    CLayerInstanceElement* element = Layer_NewInstanceElement();
    element->m_instanceId = 100001;
    // Passing false leaves the element unattached. It holds just an id here, and the instance with
    // that id is created afterwards.
    Layer_AddElement(Room(), layer, element, false);
    CLayerInstanceElement* missing = Layer_NewInstanceElement();
    missing->m_instanceId = 100099;
    Layer_AddElement(Room(), layer, missing, false);
    CInstance* a = Add(100001, 0.0f);
    CInstance* b = Add(100002, 60.0f);
    // Instance a is attached through its waiting element, while b has no element and gets a layer
    // from its depth of 60.
    Layer_InitRoomElements(Room());
    EXPECT_EQ(element->m_instance, a);
    EXPECT_EQ(a->m_layerId, layer->m_id);
    EXPECT_TRUE(element->m_initialised);
    // No instance of that id: the element waits uninitialised.
    EXPECT_FALSE(missing->m_initialised);
    EXPECT_EQ(Layer_FindById(Room(), b->m_layerId)->m_depth, 60);
    // Room end lets the instances go from their elements.
    Layer_ReleaseRoomElements(Room());
    EXPECT_EQ(element->m_instance, nullptr);
    EXPECT_FALSE(a->m_instanceFlags & INSTANCE_ON_LAYER);
}

TEST_F(LayerInstances, InitialisingAnElementTakesTheInstanceFromAnotherElement) {
    CLayer* first = Layer_Create(Room(), 0, "first");
    CLayer* second = Layer_Create(Room(), 10, "second");
    CInstance* a = Add(100001, 0.0f);
    Layer_AddInstance(Room(), first, a);
    // The id is kept because the old element is gone after the add below and can then only be
    // looked up by number.
    const int32_t oldElement = first->m_elements.first->m_id;
    CLayerInstanceElement* element = Layer_NewInstanceElement();
    element->m_instanceId = 100001;
    // Passing true initialises the element at once: it finds instance 100001 by id and pulls it
    // off the first layer, so the instance never has two elements.
    Layer_AddElement(Room(), second, element, true);
    EXPECT_EQ(first->m_elements.count, 0);
    EXPECT_EQ(Layer_FindElement(Room(), oldElement, nullptr), nullptr);
    EXPECT_EQ(element->m_instance, a);
    EXPECT_EQ(a->m_layerId, second->m_id);
}

TEST_F(LayerInstances, MovingAnInstanceElementCarriesItsInstance) {
    CLayer* from = Layer_Create(Room(), 0, "from");
    CLayer* to = Layer_Create(Room(), 10, "to");
    CInstance* a = Add(100001, 0.0f);
    Layer_AddInstance(Room(), from, a);
    Layer_MoveElement(Room(), from->m_elements.first, to);
    EXPECT_EQ(from->m_elements.count, 0);
    EXPECT_EQ(to->m_elements.count, 1);
    // Moving the element must also update the layer id stored in the instance.
    EXPECT_EQ(a->m_layerId, to->m_id);
}

// Destroying a layer takes its instances out of the room; clearing a room keeps them.
TEST_F(LayerInstances, DestroyingALayerTakesItsInstancesOutOfTheRoom) {
    CLayer* layer = Layer_Create(Room(), 0, "doomed");
    // Created directly instead of through the fixture, because this instance leaves the room with
    // its layer and the test frees it itself.
    auto* own = new CInstance(0.0f, 0.0f, 100010, object, true);
    Room()->AddInstance(own);
    Layer_AddInstance(Room(), layer, own);
    CInstance* kept = Add(100011, 0.0f);
    CLayer* other = Layer_Create(Room(), 5, "kept");
    Layer_AddInstance(Room(), other, kept);
    const int32_t before = Room()->m_active.count;
    Layer_Destroy(Room(), layer->m_id);
    EXPECT_EQ(Layer_FindById(Room(), layer->m_id), nullptr);
    EXPECT_EQ(Room()->m_active.count, before - 1);
    EXPECT_EQ(Instance_FindById(100010), nullptr);
    // The instance is marked destroyed and is no longer found by id, but its memory is still there
    // to be read until it is freed below.
    EXPECT_TRUE(own->m_instanceFlags & INSTANCE_DESTROYED);
    EXPECT_FALSE(own->m_instanceFlags & INSTANCE_ON_LAYER);
    GC_FreeObject(own, false);
    // An unattached element of another room names no instance of the current room by its id.
    CRoom elsewhere;
    CLayer* stale = Layer_Create(&elsewhere, 1, "stale");
    CLayerInstanceElement* element = Layer_NewInstanceElement();
    element->m_instanceId = 100011;
    Layer_AddElement(&elsewhere, stale, element, false);
    // The element was added with false and never attached, so its id of 100011 must not lead to
    // the instance kept in the fixture's room.
    Layer_Destroy(&elsewhere, stale->m_id);
    EXPECT_EQ(Instance_FindById(100011), kept);
    // Clearing removes the layers and detaches kept, which can still be found by id, in contrast
    // to Layer_Destroy above.
    Layer_ClearRoom(Room());
    EXPECT_EQ(Room()->m_layerCount, 0);
    EXPECT_EQ(Instance_FindById(100011), kept);
    EXPECT_FALSE(kept->m_instanceFlags & INSTANCE_ON_LAYER);
}

} // namespace
