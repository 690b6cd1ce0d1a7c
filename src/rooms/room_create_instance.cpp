/*
 * Makes instances in a running room, either at a depth or on a given layer. Both ways share one
 * order: construct, set the depth, make the physics fixture, join the room, join a layer, and
 * enter the collision tree.
 */
#include "rooms/room_create_instance.h"

#include "foundation/run/run_state.h"
#include "objects/collision/collision_tree.h"
#include "objects/instances/instance.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/errors/runtime_error.h"

namespace {

CInstance* NewInstance(float x, float y, int32_t objectIndex) {
    auto* instance = new CInstance(x, y, Instance_NextId(), objectIndex, true);
    // A rollback session refuses managed objects while its lock is held; the instance exists by
    // then and goes with the room like any other if the report returns.
    if ((instance->m_instanceFlags & INSTANCE_MANAGED) != 0 && g_Run.ManagedReadOnly > 0)
        ReportRuntimeError("Unable to create managed object during draw or destroy event and before the rollback start event.");
    return instance;
}

} // namespace

CInstance* Room_CreateInstanceAtDepth(CRoom* room, float x, float y, int32_t depth, int32_t objectIndex) {
    if (room == nullptr) return nullptr;
    CInstance* instance = NewInstance(x, y, objectIndex);
    // The depth must be set before AddInstance, which orders the active list by it.
    instance->i_depth = static_cast<float>(depth);
    instance->CreatePhysicsFixture(room);
    room->AddInstance(instance);
    // No layer was given, so one is found for the instance's depth.
    Layer_PlaceInstance(room, instance);
    CollisionTree_Insert(instance);
    return instance;
}

CInstance* Room_CreateInstanceOnLayer(CRoom* room, float x, float y, CLayer* layer, int32_t objectIndex) {
    if (room == nullptr || layer == nullptr) return nullptr;
    CInstance* instance = NewInstance(x, y, objectIndex);
    // The layer's depth wins, which keeps the room's order in step with the layer's.
    instance->i_depth = static_cast<float>(layer->m_depth);
    instance->CreatePhysicsFixture(room);
    room->AddInstance(instance);
    Layer_AddInstance(room, layer, instance);
    CollisionTree_Insert(instance);
    return instance;
}
