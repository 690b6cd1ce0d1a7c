#include "objects/collision/collision_tree.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "assets/sprites/sprite_table.h"
#include "objects/collision/bounding_box.h"
#include "objects/collision/collision_state.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "script/calls/instance_selector.h"

namespace {

constexpr uint32_t kColliding = OBJECT_TYPE_COLLISION_PARTICIPANT | OBJECT_TYPE_COLLISION_QUERIED;
// An instance a rebuild may change or take in: solid, not live, its box out of date or precise.
constexpr uint32_t kNotPlain = INSTANCE_SOLID | INSTANCE_NOT_LIVE | INSTANCE_BBOX_DIRTY | INSTANCE_PRECISE_COLLISION;

// The id map holds exactly the instances of the running room: an instance the engine made for
// its own use (the scripts' scratch instances, id 0) or one of a sleeping room is no part of it,
// whatever its object.
bool InRoom(const CInstance* instance) { return Instance_FindById(instance->i_id) == instance; }

bool CollidingObject(const CObject* object) { return object != nullptr && (object->m_flags & kColliding) != 0; }

bool HasCollisionEvents(const CInstance* instance) {
    return instance->m_objectRecord != nullptr &&
           (instance->m_objectRecord->m_flags & OBJECT_TYPE_COLLISION_PARTICIPANT) != 0;
}

InstanceTree* Tree() {
    CollisionState& state = Collision_State();
    if (state.tree == nullptr) state.tree = Collision_NewTree();
    return state.tree;
}

// A box as the tree keeps it: each pair of coordinates in order.
InstanceTree::Rect Ordered(const float box[4]) {
    return InstanceTree::Rect{{std::min(box[0], box[2]), std::min(box[1], box[3])},
                              {std::max(box[0], box[2]), std::max(box[1], box[3])}};
}

// Out from the leaf it notes, which leaves the tree as a search under the rectangle it was filed
// under (or, when that finds nothing, under the whole tree's cover) leaves it. Where no leaf of
// this tree holds it, the searches look once more (and find nothing unless a note went astray).
void RemoveEntry(InstanceTree* tree, CInstance* instance, const float box[4]) {
    if (!tree->Erase(instance)) return;
    if (tree->RemoveRect(Ordered(box), instance, tree->RootSlot()))
        tree->RemoveRect(tree->Cover(), instance, tree->RootSlot());
}

void InsertEntry(InstanceTree* tree, CInstance* instance) {
    const InstanceTree::Rect rect = Ordered(instance->i_bbox);
    tree->Insert(rect.min, rect.max, instance);
    instance->m_instanceFlags |= INSTANCE_IN_COLLISION_TREE;
}

// Adds an instance that a query needs and the tree does not hold yet, its box brought up to date
// without telling the tree (the entry is made here).
void AddForQuery(CInstance* instance) {
    if ((instance->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(instance, false);
    InsertEntry(Tree(), instance);
}

bool HasShapeSprite(const CInstance* instance) { return Instance_ShapeSprite(instance) != nullptr; }

// Whether computing the box of an up-to-date, not precise instance would leave it exactly as it
// is: it has no shape (the sprite index first, so that the common case asks no table) and its box
// is already the point where it stands, to the bit. A box with a shape is computed again, since a
// sprite may have changed under it without marking it.
bool PointBoxStands(const CInstance* instance) {
    const int32_t shape = instance->i_maskindex >= 0 ? instance->i_maskindex : instance->i_spriteindex;
    if (shape >= 0 && Sprite_Data(shape) != nullptr) return false;
    const auto x = std::bit_cast<uint32_t>(instance->i_x), y = std::bit_cast<uint32_t>(instance->i_y);
    const float* box = instance->i_bbox;
    return ((std::bit_cast<uint32_t>(box[0]) ^ x) | (std::bit_cast<uint32_t>(box[2]) ^ x) |
            (std::bit_cast<uint32_t>(box[1]) ^ y) | (std::bit_cast<uint32_t>(box[3]) ^ y)) == 0;
}

// Whether a rebuild would leave the active instance (its marks `flags`, none of `alsoClear` among
// them) as it is: live, up to date, neither solid nor precise, of an always-on object that
// collides with nothing, whose box computes to itself.
[[gnu::always_inline]] inline bool RebuildLeavesAsItIs(const CInstance* instance, uint32_t flags,
                                                       uint32_t alsoClear = 0) {
    const CObject* object = instance->m_objectRecord;
    return (flags & (kNotPlain | alsoClear)) == 0 && object != nullptr &&
           (object->m_flags & (kColliding | OBJECT_TYPE_ALWAYS)) == OBJECT_TYPE_ALWAYS && PointBoxStands(instance);
}

// The tree made anew, with no entry.
void StartEmptyTree(CollisionState& state) {
    delete state.tree;
    state.tree = Collision_NewTree();
}

} // namespace

bool CollisionTree_Exists() { return Collision_State().tree != nullptr; }

bool CollisionTree_AllInstancesMode() { return Collision_State().allInstances; }

bool CollisionTree_IsMember(const CInstance* instance) {
    const CObject* object = instance->m_objectRecord;
    if (object == nullptr || (object->m_flags & OBJECT_TYPE_ALWAYS) == 0) return false;
    return Collision_State().allInstances || CollidingObject(object) ||
           (instance->m_instanceFlags & INSTANCE_SOLID) != 0;
}

void CollisionTree_EnrolForEvents(CInstance* instance) {
    if (HasCollisionEvents(instance) && InRoom(instance)) Collision_State().events.PushHead(instance);
}

void CollisionTree_Reset() {
    CollisionState& state = Collision_State();
    StartEmptyTree(state);
    state.dirty.Clear();
    state.events.Clear();
    state.allInstances = false;
}

bool CollisionTree_Delete() {
    CollisionState& state = Collision_State();
    const bool held = state.tree != nullptr && state.tree->Root()->count > 0;
    delete state.tree;
    state.tree = nullptr;
    return held;
}

void CollisionTree_Insert(CInstance* instance) {
    Tree();
    Compute_BoundingBox(instance, true);
    CollisionTree_EnrolForEvents(instance);
}

void CollisionTree_MarkDirty(CInstance* instance) {
    if (instance->m_objectRecord == nullptr) return;
    if (!CollidingObject(instance->m_objectRecord) && (instance->m_instanceFlags & INSTANCE_SOLID) == 0) return;
    // One that is not in the room yet enters the tree when it joins the room.
    if (!InRoom(instance)) return;
    Collision_State().dirty.PushHead(instance);
    CollisionTree_EnrolForEvents(instance);
}

void CollisionTree_Update(CInstance* instance, const float oldBox[4]) {
    const bool held = (instance->m_instanceFlags & INSTANCE_IN_COLLISION_TREE) != 0;
    if (!held && (!Instance_IsLive(instance) || !InRoom(instance))) return;
    if (!CollisionTree_IsMember(instance)) return;
    InstanceTree* tree = Tree();
    if (held) RemoveEntry(tree, instance, oldBox);
    InsertEntry(tree, instance);
}

void CollisionTree_Remove(CInstance* instance) {
    CollisionState& state = Collision_State();
    if (state.tree != nullptr && (instance->m_instanceFlags & INSTANCE_IN_COLLISION_TREE) != 0)
        RemoveEntry(state.tree, instance, instance->i_bbox);
    instance->m_instanceFlags &= ~INSTANCE_IN_COLLISION_TREE;
    state.dirty.Unlink(instance);
    state.events.Unlink(instance);
}

// A skeleton's entry follows its pose: the posed box when it has bounding polygons, else the
// sprite's, filed again under the box it had.
void CollisionTree_ProcessDirty() {
    InstanceLinkList& dirty = Collision_State().dirty;
    while (!dirty.Empty()) {
        CInstance* instance = dirty.head;
        dirty.Unlink(instance);
        if (!Instance_IsLive(instance)) continue;
        if (instance->GetSkeletonInstance() == nullptr) {
            Compute_BoundingBox(instance, true);
            continue;
        }
        float kept[4];
        std::copy(std::begin(instance->i_bbox), std::end(instance->i_bbox), kept);
        if (!Instance_PoseSkeletonBox(instance)) Compute_BoundingBox(instance, true);
        CollisionTree_Update(instance, kept);
    }
}

void CollisionTree_Rebuild(bool clearQueryMarks) {
    CollisionState& state = Collision_State();
    StartEmptyTree(state);
    if (Room_Current() == nullptr) return;
    if (clearQueryMarks) Object_ForEach([](CObject* object) { object->m_flags &= ~OBJECT_TYPE_COLLISION_QUERIED; });
    for (CInstance* instance = Room_Current()->m_active.first; instance != nullptr; instance = instance->m_roomNext) {
        instance->m_instanceFlags &= ~INSTANCE_IN_COLLISION_TREE;
        instance->m_instanceFlags |= INSTANCE_BBOX_DIRTY;
        const CObject* object = instance->m_objectRecord;
        if (CollidingObject(object) || (instance->m_instanceFlags & INSTANCE_SOLID) != 0) {
            state.dirty.PushHead(instance);
            CollisionTree_EnrolForEvents(instance);
        }
        if (Instance_IsLive(instance) && object != nullptr && (object->m_flags & OBJECT_TYPE_ALWAYS) != 0)
            Compute_BoundingBox(instance, true);
    }
    for (CInstance* instance = Room_Current()->m_inactive.first; instance != nullptr; instance = instance->m_roomNext)
        instance->m_instanceFlags &= ~INSTANCE_IN_COLLISION_TREE;
}

bool CollisionTree_RebuildPasses(const CInstance* instance) {
    const uint32_t flags = instance->m_instanceFlags;
    if ((flags & INSTANCE_IN_INACTIVE_LIST) != 0) return (flags & INSTANCE_IN_COLLISION_TREE) == 0;
    return RebuildLeavesAsItIs(instance, flags, INSTANCE_IN_COLLISION_TREE);
}

void CollisionTree_RebuildAfterRemovals(bool held, bool roomPasses) {
    CollisionState& state = Collision_State();
    CRoom* room = Room_Current();
    if (held || state.allInstances || room == nullptr) {
        CollisionTree_Rebuild(false);
        return;
    }
    if (roomPasses) {
        StartEmptyTree(state);
        return;
    }
    // The rebuild's walk without the tree: an instance that would enter the tree or its lists
    // hands the work to the rebuild itself, which does again what was done here and the same way.
    // The common case, an instance the rebuild leaves as it is, is tested first.
    for (CInstance* instance = room->m_active.first; instance != nullptr; instance = instance->m_roomNext) {
        const CObject* object = instance->m_objectRecord;
        const uint32_t flags = instance->m_instanceFlags & ~INSTANCE_IN_COLLISION_TREE;
        instance->m_instanceFlags = flags;
        if (RebuildLeavesAsItIs(instance, flags)) continue;
        if (CollidingObject(object) || (flags & INSTANCE_SOLID) != 0) {
            CollisionTree_Rebuild(false);
            return;
        }
        if (!Instance_IsLive(instance) || object == nullptr || (object->m_flags & OBJECT_TYPE_ALWAYS) == 0)
            instance->m_instanceFlags = flags | INSTANCE_BBOX_DIRTY;
        else
            Compute_BoundingBox(instance, false);
    }
    for (CInstance* instance = room->m_inactive.first; instance != nullptr; instance = instance->m_roomNext)
        instance->m_instanceFlags &= ~INSTANCE_IN_COLLISION_TREE;
    StartEmptyTree(state);
}

int32_t CollisionTree_PrepareQuery(int32_t target, CObject** objectOut) {
    CObject* object = target >= 0 && target < SELECTOR_FIRST_INSTANCE_ID ? Object_Find(target) : nullptr;
    if (objectOut != nullptr) *objectOut = object;
    if (target >= SELECTOR_FIRST_INSTANCE_ID) return 2;
    // Whoever is told to search the tree finds one, even right after the room let it go.
    Tree();
    CollisionState& state = Collision_State();
    if (target == SELECTOR_ALL) {
        if (state.allInstances) return 1;
        state.allInstances = true;
        Object_ForEach([](CObject* each) {
            if (CollidingObject(each)) return;
            each->m_flags |= OBJECT_TYPE_COLLISION_QUERIED;
            for (auto* node = each->m_ownInstances.First(); node != nullptr; node = node->next) {
                CInstance* instance = node->item;
                if (!Instance_IsLive(instance) ||
                    (instance->m_instanceFlags & INSTANCE_IN_COLLISION_TREE) != 0)
                    continue;
                if (HasShapeSprite(instance)) AddForQuery(instance);
            }
        });
        return 1;
    }
    if (object == nullptr || object->m_allInstances.Count() == 0) return -1;
    if (object->m_allInstances.Count() < state.tree->Root()->level) return 2;
    if (CollidingObject(object) || state.allInstances) return 1;
    object->MarkCollisionQueried();
    for (auto* node = object->m_allInstances.First(); node != nullptr; node = node->next) {
        CInstance* instance = node->item;
        if (Instance_IsLive(instance) && (instance->m_instanceFlags & INSTANCE_IN_COLLISION_TREE) == 0)
            AddForQuery(instance);
    }
    return 1;
}
