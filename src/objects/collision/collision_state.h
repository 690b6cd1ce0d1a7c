#pragma once

#include <cstdint>

#include "objects/collision/instance_rtree.h"
#include "objects/instances/instance_link_list.h"
#include "script/calls/instance_selector.h"

class CDS_List;
struct QueryShape;

// Where the collision tree notes in an instance the leaf that holds its entry.
struct InstanceLeafSlot {
    static void Set(CInstance* instance, void* leaf, uint32_t stamp) {
        instance->m_collisionLeaf = leaf;
        instance->m_collisionLeafStamp = stamp;
    }
    static void* Get(const CInstance* instance, uint32_t stamp) {
        return instance->m_collisionLeafStamp == stamp ? instance->m_collisionLeaf : nullptr;
    }
};

// The tree of the current room's instance boxes: leaf entries are instances, each noting its leaf.
using InstanceTree = RTree<CInstance*, float, float, 6, 2, InstanceLeafSlot>;

// One candidate pair of the collision-event pass: self was searched for, other was found.
struct CollisionPair {
    CInstance* self;
    CInstance* other;
};

// What a tree search of a collision query reads in its callbacks: the tree's callbacks take one
// context pointer, and this record is it. Queries never nest (no script runs inside a search),
// so there is one.
struct CollisionQueryState {
    bool busy = false;
    int32_t target = SELECTOR_ALL;
    CInstance* self = nullptr; // the caller, or the instance being placed
    bool notMe = false;
    CDS_List* collector = nullptr; // every match is appended when set
    CInstance* found = nullptr;    // the first match when not collecting
    bool free = true;              // the place tests: nothing met so far
    const QueryShape* shape = nullptr;
};

// The collision tree and the collision-event pass keep everything in one record (reset when a
// package goes, after every instance has left the lists).
struct CollisionState {
    InstanceTree* tree = nullptr;
    // The stamp of the newest tree; kept by the reset, so that no later tree takes the stamp under
    // which an earlier one noted leaves in instances that outlived it.
    uint32_t treeStamp = 0;
    // Once a query over all instances has asked for it, every object's instances are members.
    bool allInstances = false;
    InstanceLinkList dirty{&CInstance::m_collisionDirtyLink};
    InstanceLinkList events{&CInstance::m_collisionEventLink};
    CollisionPair* pairs = nullptr;
    int32_t pairCount = 0;
    int32_t pairCapacity = 0;
    int32_t passNumber = 0;
    CollisionQueryState query;
    // The instance whose skeleton a collision test is posing for its box (null otherwise): the
    // pose takes the frame rate from its sprite, runs its animation update and keys its events
    // (`SkeletonPose_Instance`).
    CInstance* skeletonCollision = nullptr;
};

CollisionState& Collision_State();
// A new empty tree under a stamp of its own (never 0, the stamp of no note).
InstanceTree* Collision_NewTree();
// Deletes the tree and the pair array, empties both lists and clears the modes and the pass
// number.
void Collision_ResetState();
