/*
 * Turns the instances waiting on the shared events list into pairs, then runs the collision events
 * of those pairs. FindPairs searches the tree with the box of each waiting instance and
 * CollectPair stores the candidates; only when that is done does HandlePair test them and run
 * events, so the events of a pair cannot disturb the list or the tree while they are being walked.
 * The tree, the events list, the pair array and the pass number are all kept in CollisionState.
 */
#include "objects/collision/collision_pass.h"

#include <algorithm>

#include "assets/sprites/sprite_table.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/profiler.h"
#include "objects/collision/bounding_box.h"
#include "objects/collision/collision_state.h"
#include "objects/collision/collision_tree.h"
#include "objects/events/event_dispatch.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"

namespace {

// Handed to CollectPair through the tree's untyped context pointer; it lives on the stack of
// FindPairs for one search.
struct PairSearch {
    CInstance* self;
    int32_t pass;
};

void AddPair(CInstance* self, CInstance* other) {
    CollisionState& state = Collision_State();
    if (state.pairCount == state.pairCapacity) {
        // A full array doubles, but starts from at least 32: a capacity of 0 becomes 64, then 128.
        // The array is kept from pass to pass and only its count is reset.
        const int32_t capacity = std::max(state.pairCapacity, 32) * 2;
        auto* pairs = static_cast<CollisionPair*>(MEMORY_ALLOC(sizeof(CollisionPair) * static_cast<size_t>(capacity)));
        std::copy(state.pairs, state.pairs + state.pairCount, pairs);
        MemoryManager_Free(state.pairs);
        state.pairs = pairs;
        state.pairCapacity = capacity;
    }
    state.pairs[state.pairCount++] = CollisionPair{self, other};
}

bool HandlesCollisionWith(const CInstance* instance, const CInstance* other) {
    return instance->m_objectRecord != nullptr &&
           instance->m_objectRecord->FindEvent(EVENT_COLLISION, other->i_objindex) != nullptr;
}

// A found entry makes a pair unless it was searched for itself earlier in this pass (the pair is
// known then) or neither object has a collision event for the other.
bool CollectPair(CInstance* other, void* context) {
    const auto* search = static_cast<const PairSearch*>(context);
    CInstance* self = search->self;
    // When A and B are both waiting and overlap, A's search stores (A, B) and marks A; B's search
    // then finds A marked with the same number and skips it. If B was not waiting, A's search
    // alone finds the pair.
    if (other == self || other->m_collisionPassMark == search->pass) return true;
    if (HandlesCollisionWith(self, other) || HandlesCollisionWith(other, self)) AddPair(self, other);
    return true;
}

// Precise instances of animated sprites change shape without moving: they are searched again
// next step even when nothing marks them.
bool ChangesShapeByItself(const CInstance* instance) {
    if ((instance->m_instanceFlags & INSTANCE_PRECISE_COLLISION) == 0) return false;
    // A mask sprite takes the place of the drawn sprite, so its frames are the ones that count.
    const int32_t sprite = instance->i_maskindex >= 0 ? instance->i_maskindex : instance->i_spriteindex;
    return Sprite_FrameCount(sprite) > 1;
}

void FindPairs(CollisionState& state) {
    InstanceLinkList again(&CInstance::m_collisionEventLink);
    CInstance* next = nullptr;
    for (CInstance* instance = state.events.head; instance != nullptr; instance = next) {
        // Read before the unlinking and pushing below, which rewrite the link this walk follows.
        next = instance->m_collisionEventLink.next;
        if (!Instance_IsLive(instance)) {
            state.events.Unlink(instance);
            continue;
        }
        const float* box = instance->i_bbox;
        // The corners are put in order because the search needs a low and a high one, and the box
        // may hold them reversed.
        const float min[2] = {std::min(box[0], box[2]), std::min(box[1], box[3])};
        const float max[2] = {std::max(box[0], box[2]), std::max(box[1], box[3])};
        PairSearch search{instance, state.passNumber};
        state.tree->Search(min, max, CollectPair, &search);
        // Unlinked before it can go to the other list: both lists thread through the same link, so
        // an instance can be on only one of them.
        state.events.Unlink(instance);
        if (ChangesShapeByItself(instance)) again.PushHead(instance);
        instance->m_collisionPassMark = state.passNumber;
    }
    // A new number makes the marks of this pass stale at once, with no need to visit the
    // instances.
    ++state.passNumber;
    state.events.Clear();
    // Back at the head in the order they were found.
    CInstance* last = again.head;
    while (last != nullptr && last->m_collisionEventLink.next != nullptr) last = last->m_collisionEventLink.next;
    while (last != nullptr) {
        // Read first, since the push reuses the link.
        CInstance* previous = last->m_collisionEventLink.previous;
        state.events.PushHead(last);
        last = previous;
    }
}

void MoveBack(CInstance* instance) {
    // Position and path progress go back together, or the next advance along the path would start
    // from a place the instance no longer holds.
    instance->SetPosition(instance->XPrevious(), instance->YPrevious());
    if (instance->m_path != nullptr) instance->m_path->pathPosition = instance->m_path->pathPositionPrevious;
}

bool Deactivated(const CInstance* instance) { return (instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0; }
bool Solid(const CInstance* instance) { return (instance->m_instanceFlags & INSTANCE_SOLID) != 0; }

void HandlePair(CInstance* self, CInstance* other) {
    // The pair was found by boxes before any event ran. Events of earlier pairs may since have
    // moved or deactivated either side, so both are tested again here.
    if (!Collision_Instance(self, other, true) || Deactivated(self) || Deactivated(other)) return;
    // The events list has already been emptied, so this puts the other instance up for the next
    // pass.
    CollisionTree_EnrolForEvents(other);
    if (Solid(self) || Solid(other)) {
        MoveBack(self);
        MoveBack(other);
    }
    PerformInstanceEvent(self, other, EVENT_COLLISION, other->i_objindex);
    PerformInstanceEvent(other, self, EVENT_COLLISION, self->i_objindex);
    // The solid flags are read again, as the events may have changed them.
    if (!Solid(self) && !Solid(other)) return;
    // The events may have changed the speeds: the step's motion is tried once more, and undone
    // again when it still collides.
    self->AdvancePath();
    other->AdvancePath();
    // Speeds are added after the path advance, to the position it left. Without a path, an
    // instance put back to x 96 with speed 4 tries 100 again, or stays at 96 if its event set the
    // speed to 0.
    self->SetPosition(self->i_x + self->i_hspeed, self->i_y + self->i_vspeed);
    other->SetPosition(other->i_x + other->i_hspeed, other->i_y + other->i_vspeed);
    if (Collision_Instance(self, other, true)) {
        MoveBack(self);
        MoveBack(other);
    }
}

} // namespace

void HandleCollision() {
    KESTLE_PROFILE_SCOPE(PROFILE_HANDLE_COLLISION);
    CollisionState& state = Collision_State();
    state.pairCount = 0;
    if (state.tree == nullptr) return;
    // Done before the search, so that pending box changes are in the tree when the pairs are
    // looked for.
    CollisionTree_ProcessDirty();
    FindPairs(state);
    const int32_t count = state.pairCount;
    for (int32_t i = 0; i < count; ++i) HandlePair(state.pairs[i].self, state.pairs[i].other);
}
