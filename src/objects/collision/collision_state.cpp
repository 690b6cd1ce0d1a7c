/*
 * Holds the single record that the collision tree and the event pass share, gives each new tree a
 * fresh stamp, and empties the record on reset while letting the stamp counter run on.
 */
#include "objects/collision/collision_state.h"

#include "foundation/memory/memory_manager.h"

namespace {

CollisionState g_collision;

} // namespace

CollisionState& Collision_State() { return g_collision; }

InstanceTree* Collision_NewTree() {
    constexpr int32_t kNodesPerBlock = 1024;
    // After 0xFFFFFFFF the increment wraps to 0, so a second one moves on to 1.
    if (++g_collision.treeStamp == 0) ++g_collision.treeStamp;
    return new InstanceTree(kNodesPerBlock, g_collision.treeStamp);
}

void Collision_ResetState() {
    delete g_collision.tree;
    g_collision.tree = nullptr;
    g_collision.dirty.Clear();
    g_collision.events.Clear();
    MemoryManager_Free(g_collision.pairs);
    g_collision.pairs = nullptr;
    g_collision.pairCount = 0;
    g_collision.pairCapacity = 0;
    g_collision.passNumber = 0;
    g_collision.allInstances = false;
    g_collision.query = CollisionQueryState{};
    g_collision.skeletonCollision = nullptr;
}
