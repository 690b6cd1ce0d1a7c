#pragma once

#include <atomic>
#include <cstdint>

#include "objects/instances/instance_alarms.h"
#include "objects/instances/instance_hot_fields.h"
#include "script/gc/object_base.h"

class CCode;
class CObject;
class CInstance;
class CRoom;
class CSkeletonInstance;
struct OrientedBox;
struct RoomInstanceList;
class SaveReader;
class SaveWriter;

// Instance flags.
constexpr uint32_t INSTANCE_DESTROYED = 0x1;
constexpr uint32_t INSTANCE_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_CREATED = 0x4;
constexpr uint32_t INSTANCE_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_SOLID = 0x20;
constexpr uint32_t INSTANCE_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_DESTROY_STARTED = 0x80;
constexpr uint32_t INSTANCE_SKIP_ROOM_CREATION = 0x100;
constexpr uint32_t INSTANCE_PRECISE_COLLISION = 0x200;
constexpr uint32_t INSTANCE_ON_LAYER = 0x400;
constexpr uint32_t INSTANCE_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_TIMELINE_LOOPING = 0x1000;
constexpr uint32_t INSTANCE_OUTSIDE_ROOM = 0x2000;
constexpr uint32_t INSTANCE_SIMPLE_DRAW = 0x4000;
constexpr uint32_t INSTANCE_IN_COLLISION_TREE = 0x8000;
constexpr uint32_t INSTANCE_MADE_FOR_SEQUENCE = 0x10000;
constexpr uint32_t INSTANCE_IN_SEQUENCE = 0x20000;
constexpr uint32_t INSTANCE_OBJECT_CHANGE_PENDING = 0x40000;
constexpr uint32_t INSTANCE_IN_INACTIVE_LIST = 0x80000;
constexpr uint32_t INSTANCE_ROLLBACK_DESTROY_PENDING = 0x100000;
constexpr uint32_t INSTANCE_MANAGED = 0x200000;
constexpr uint32_t INSTANCE_DEFERRED_DESTROY_EVENT = 0x400000;

// Destroyed, deactivated or waiting for a rollback session to destroy it: what walks, queries,
// targets and event passes pass over.
constexpr uint32_t INSTANCE_NOT_LIVE = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_ROLLBACK_DESTROY_PENDING;
// Destroyed, or waiting for a rollback session to destroy it: gone for good, where a deactivated
// instance may come back.
constexpr uint32_t INSTANCE_GONE = INSTANCE_DESTROYED | INSTANCE_ROLLBACK_DESTROY_PENDING;
// Destroyed or deactivated: what a destruction passes over. One that waits for a rollback session
// is not, so that a forced destruction ends the wait.
constexpr uint32_t INSTANCE_NOT_DESTROYABLE = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED;

// The link of an instance on an intrusive list that the engine walks without allocating (the
// with-blocks' list of instances to visit, the collision tree's lists): neighbours, and the list
// the instance is on (null: none).
struct InstanceLink {
    CInstance* next;
    CInstance* previous;
    void* list;
};

// Path and timeline state, made on first use by any of its setters.
struct InstancePathState {
    int32_t pathIndex = -1;
    float pathPosition = 0.0f;
    float pathPositionPrevious = 0.0f;
    float pathSpeed = 0.0f;
    float pathScale = 0.0f;
    float pathOrientation = 0.0f;
    int32_t pathEndAction = 0; // 0 stop, 1 restart, 2 continue, 3 reverse
    float pathXOffset = 0.0f;
    float pathYOffset = 0.0f;
    int32_t timelineIndex = -1;
    float timelinePositionPrevious = 0.0f;
    float timelinePosition = 0.0f;
    float timelineSpeed = 1.0f;
};

// One game instance: a collected script object whose members are the variables its code adds,
// with the engine's own state beside them. Instances are found by id through one global map,
// live in the current room's lists and in the instance lists of their object and its ancestors.
// The collector owns them: a room that lets an instance go only detaches it.
class CInstance : public CVObjectBase {
public:
    // Members by the package's instance-variable count, unset by default; the creation stamp from
    // the event pass counter; every field at its default; the object index through
    // `SetObjectIndex`, which with `link` puts the instance on its object's lists; then position,
    // start and previous position (x, y). Every instance shares one prototype, "[[Instance]]".
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool link);
    ~CInstance() override;

    // Members freed, then the record.
    void Free(bool keepMap) override;
    void FreeOnGCThread(bool keepMap, DeferredReleaseList* list) override;
    // Off the pending lists, the collision tree and its object's lists, then the weak references
    // are cleared.
    void ClearWeakRefs() override;

    // Stores the object index (-1 is kept as 0) and takes the object's record, mask, depth, sprite
    // and flags; with `link` the instance joins the object's lists. An index without a record
    // leaves the instance without one.
    void SetObjectIndex(int32_t objectIndex, bool link);
    // Leaves the pending lists, the collision tree and its object's lists, when a room lets it go.
    void DetachFromRoom();
    // Becomes an instance of another object: the record, mask, flags and sprite at once (the depth
    // too in the older package format), the object lists at the end of the phase
    // (`ApplyObjectChange`).
    void ChangeObject(int32_t objectIndex);
    // Leaves the lists of the object it was and joins the new one's; back into the room's active
    // list by depth.
    void ApplyObjectChange();
    // Everything but the members' identity from another instance (copies of its members).
    void CopyFrom(const CInstance* source, bool link);

    // The body its object's physics settings describe, in the room's world, scaled by the image
    // scales (instance_physics.cpp): nothing unless the object uses physics, the sprite exists
    // and the room has a world. A shape without points is reported on the console; a circle
    // without its radius point or with unequal scales is a runtime error; none makes a body.
    void CreatePhysicsFixture(CRoom* room);
    // A body it has goes (from whichever world holds it) and the object's is made again in the
    // room's world.
    void BindToRoomPhysics(CRoom* room);
    // Its body leaves whichever world holds it and its physics object is freed: a body must not
    // outlive its instance, or the library would hand the freed instance to the next step.
    void DestroyPhysicsObject();

    void SetSpriteIndex(int32_t spriteIndex);
    void SetMaskIndex(int32_t maskIndex);
    // Solid: its box is brought up to date in the collision tree; no longer solid: it leaves the
    // tree unless the tree holds every instance or its object takes part in collisions.
    void SetSolid(bool solid);
    void SetImageAngle(float angle);
    void SetImageXScale(float scale);
    void SetImageYScale(float scale);
    // Marks the box even when nothing moved while the instance has a skeleton state: its box
    // follows the pose.
    void SetPosition(float x, float y);
    // With a skeleton state, the index is rescaled when the animation's frame count changed.
    float GetImageIndex() { return m_skeleton == nullptr ? ImageIndex() : GetSkeletonImageIndex(); }
    float GetSkeletonImageIndex();
    // A skeleton sprite's count is the frames of the animation on track 0.
    float GetImageNumber() const;
    // The skeleton state, made on first use while the sprite is a skeleton sprite with data; null
    // for any other sprite. A change of sprite replaces it; it goes with the instance.
    CSkeletonInstance* GetSkeletonInstance();
    // The sprite's frame count, -1 while there is no such sprite.
    int32_t GetSpriteFrameCount() const;
    // One step of animation: the image index advances by the image speed in the sprite's units and
    // wraps once past either end of the sprite's frames, running the animation-end event. Without
    // a sprite the index moves by the image speed alone and has no frames to wrap around: every
    // frame does this for every instance, so that case takes no call.
    void AdvanceImage() {
        if (i_spriteindex < 0)
            ImageIndex() += ImageSpeed();
        else
            AdvanceSpriteImage();
    }
    // AdvanceImage for an instance with a sprite index. A sprite its own sequence plays (newer
    // packages) moves the sequence head instead, so that the playback mode and the message keys apply.
    void AdvanceSpriteImage();
    // Moves the head of the sprite's sequence to the position under its playback mode and shows the
    // frame there; unless silent, the message keys crossed are collected for an instance on a layer
    // of the current room. Passing an end runs the animation-end event. Nothing without such a sprite.
    void SetSpriteSequenceHead(float position, bool silent);
    // Kept whenever scale, angle, blend or alpha change: whether the plain sprite draw will do.
    void UpdateSimpleDrawFlag();

    // The previous position, the image index as stored (GetImageIndex rescales a skeleton's) and
    // the image speed live in the instance's entry of the hot-field columns (instance_hot_fields.h),
    // as do the alarms; every reader and writer goes through these. The entry is the instance's
    // own for its life, whatever the record's constness. An alarm out of range reads -1 and is not
    // written.
    float& XPrevious() const { return InstanceHot_At<float>(m_hot, HOT_XPREVIOUS); }
    float& YPrevious() const { return InstanceHot_At<float>(m_hot, HOT_YPREVIOUS); }
    float& ImageIndex() const { return InstanceHot_At<float>(m_hot, HOT_IMAGE_INDEX); }
    float& ImageSpeed() const { return InstanceHot_At<float>(m_hot, HOT_IMAGE_SPEED); }
    int32_t GetAlarm(int32_t alarm) const;
    void SetAlarm(int32_t alarm, int32_t value);

    // Path and timeline setters, each making the state first when it is missing. Path positions
    // are clamped to 0..1.
    InstancePathState& PathState();
    void SetPathIndex(int32_t index) { PathState().pathIndex = index; }
    void SetPathPosition(float position);
    void SetPathPositionPrevious(float position);
    void SetPathSpeed(float speed) { PathState().pathSpeed = speed; }
    void SetPathScale(float scale) { PathState().pathScale = scale; }
    void SetPathOrientation(float degrees) { PathState().pathOrientation = degrees; }
    void SetPathEndAction(int32_t action) { PathState().pathEndAction = action; }
    void SetPathXOffset(float offset) { PathState().pathXOffset = offset; }
    void SetPathYOffset(float offset) { PathState().pathYOffset = offset; }
    void SetTimelineIndex(int32_t index) { PathState().timelineIndex = index; }
    void SetTimelinePositionPrevious(float position) { PathState().timelinePositionPrevious = position; }
    void SetTimelinePosition(float position) { PathState().timelinePosition = position; }
    void SetTimelineSpeed(float speed) { PathState().timelineSpeed = speed; }

    // Motion: direction and speed and hspeed and vspeed are kept consistent by recomputing one pair
    // from the other whenever one is set; values within 0.0001 of a whole number are snapped to
    // it. Each recomputation marks the box out of date (instance_motion.cpp).
    void SetSpeedFromHV();
    void SetHVFromSpeed();
    void SetHSpeed(float value);
    void SetVSpeed(float value);
    void SetSpeed(float value);
    void SetDirection(double degrees);
    void AddMotion(float degrees, float speed);
    void ApplyFrictionGravity();
    // Paths (instance_path.cpp): a path index below 0 ends the path; one that names no path or a
    // path of no length, or a negative scale, leaves no path running.
    void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
    // One step along the path: true when the path reached an end in this step with a speed that
    // is not 0 (the End Of Path event is due).
    bool AdvancePath();

    // Collision tests (instance_collision.cpp), each from the bounding box, brought up to date
    // first, then the rotated rectangle, then, when `precise` and the sprite is precise, its
    // masks. A destroyed instance, or one without a shape sprite with frames, never collides.
    bool CollidesWithPoint(float x, float y, bool precise);
    bool CollidesWithRectangle(float x1, float y1, float x2, float y2, bool precise);
    // The ellipse inscribed in the rectangle.
    bool CollidesWithEllipse(float x1, float y1, float x2, float y2, bool precise);
    bool CollidesWithLine(float x1, float y1, float x2, float y2, bool precise);
    // The shape rectangle turned by the image angle, corners left-top, right-top, right-bottom,
    // left-bottom (separating_axis.h).
    OrientedBox GetOrientedBox() const;
    // The instance's record in a game save (instance_save.cpp): id, flags, object, sprite and image
    // state, mask, depth, the 13 motion values, the box, persistence, the alarms, the path and
    // timeline state when it has one, the layer id and its variables.
    void Serialise(SaveWriter& out);
    // Reads a record into an instance just made for it, not yet in any room, list or map: its
    // object is taken (joining the object's lists only with `link` and when the record is not
    // deactivated), then the record's values override what the object gave. The flags that say
    // where this process holds an instance (on a layer, in the collision tree, in a room's
    // inactive list, a change of object pending) are not taken from the record. False when the
    // record is damaged: cut short, an id below 0, an object the game does not have, a variable
    // id outside the user variables or a value that cannot be read; the instance is then only
    // partly filled and the caller drops it.
    bool Deserialise(SaveReader& in, bool link);

    // Activation: the deactivated flag changes at once; the move between the room's active and
    // inactive lists waits on the pending activation list for the end of the phase.
    void Activate();
    void Deactivate();
    // The flag alone; callers queue the instance themselves when needed.
    void SetDeactivated(bool deactivated);

    // What every frame reads or writes of every instance comes first, beside the collector's
    // header, in two cache lines (instances are pool blocks aligned to their 512 bytes). Bytes
    // 128-191 hold the object kind (the header's last field) and all that the event passes'
    // filter, the interpreter's self checks, the motion phase (while no instance has a path
    // state), the collision tree's dirty test and the draw pass's visibility test read, with the
    // pointer to the instance's entry in the hot-field columns (where the first walk's previous
    // position and image step and the alarm pass's timers are read in order:
    // instance_hot_fields.h): each of those walks touches that one line of an instance. Bytes
    // 192-255 hold the path and skeleton pointers, which the walks read only of instances that
    // have them. A test pins the offsets. The rest follows.
    uint32_t m_instanceFlags;
    int64_t m_creationStamp;
    CObject* m_objectRecord; // null while not linked to an object
    float* m_hot; // the entry of the slot taken when made, given back when freed
    int32_t i_objindex;
    int32_t i_spriteindex;
    float i_x, i_y;
    float i_hspeed, i_vspeed;
    float i_friction;
    float i_gravity;

    InstancePathState* m_path; // see Instance_PathStateCount
    CSkeletonInstance* m_skeleton;
    float i_speed;
    float i_direction;
    float i_gravitydir;
    int32_t i_id;
    // The room's active or inactive list. The frame's walks read the room's order copy instead
    // (rooms/active_walk.h): only a copy taken anew follows these links.
    CInstance* m_roomNext;
    int32_t m_hotSlot; // the slot of m_hot, given back when the instance is freed

    int32_t m_deferredDestroyFrame;
    void* m_physicsObject;
    CVObjectBase* m_sequenceInstance;
    float m_sequenceHead;
    float m_previousSequenceHead;
    float m_animationSpeedScale;
    float i_imagescalex, i_imagescaley;
    float i_imageangle;
    float i_imagealpha;
    uint32_t i_imageblend;
    float i_xstart, i_ystart;
    float i_bbox[4]; // left, top, right, bottom
    CCode* m_creationCode;
    CCode* m_preCreationCode;
    CObject* m_previousObject; // the object before a pending change of object
    int32_t m_layerId;
    int32_t i_maskindex;
    uint16_t m_mouseOver;
    CInstance* m_roomPrevious;
    // The room list that holds it (one room's active or inactive list), null while none does: a
    // script can still reach an instance no running room holds (a method bound to it, an
    // instance of a sleeping room), and no room may then take it into its own lists.
    const RoomInstanceList* m_roomList;
    InstanceLink m_collisionDirtyLink;
    InstanceLink m_collisionEventLink;
    float i_depth;
    float m_sortDepth; // the depth it was placed in the room's active list by
    float m_lastFrameCount;
    int32_t m_collisionPassMark;
    // The collision tree's leaf that holds its entry, under the stamp of the tree that noted it
    // (a later tree does not take an earlier one's note), so that the entry leaves from there.
    uint32_t m_collisionLeafStamp;
    void* m_collisionLeaf;
    InstanceLink m_withLink;
};

inline bool Instance_IsLive(const CInstance* instance) { return (instance->m_instanceFlags & INSTANCE_NOT_LIVE) == 0; }
inline bool Instance_IsGone(const CInstance* instance) { return (instance->m_instanceFlags & INSTANCE_GONE) != 0; }

// The instance behind a self or other, or null when that is something else (a struct, the
// global object, nothing).
inline CInstance* Instance_From(CVObjectBase* object) {
    return object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
}
// The same, and only while it is live (neither destroyed, deactivated nor waiting for a rollback
// destroy): what the commands that walk a target act on.
inline CInstance* Instance_LiveFrom(CVObjectBase* object) {
    CInstance* instance = Instance_From(object);
    return instance != nullptr && Instance_IsLive(instance) ? instance : nullptr;
}
// The calling instance for commands that move or test it; otherwise null after the runtime
// error "current self is not an instance".
CInstance* Instance_SelfOrReport(CVObjectBase* self);
// The depth things drawn for a self are given: an instance's own depth, else (a struct, nothing)
// the draw depth (draw_depth.h); either as a whole number, towards zero.
int32_t Instance_GetDepth(CVObjectBase* self);

// How many instances hold a path state, which is made on first use and goes with its instance
// (possibly on the collector's thread). While it is 0 the frame's walks need not read any
// instance's path pointer, which lies off the first hot line. The count follows live records
// rather than a package, so no reset touches it. Walks that may run events read it anew for
// each instance through the reference.
const std::atomic<int32_t>& Instance_PathStateCount();
inline bool Instance_MayHavePath(const std::atomic<int32_t>& pathStates, const CInstance* instance) {
    return pathStates.load(std::memory_order_relaxed) > 0 && instance->m_path != nullptr;
}

// The instances' own state is one record (instance.cpp): the id map of the current room's
// instances (512 buckets keyed by id), the id counter, the event pass counter and the prototype
// every instance shares.

// The prototype all instances share; made with the first instance.
CVObjectBase* Instance_GetPrototype();
// The prototype's members are numbered by the package's variable ids: it goes with the package.
void Instance_ForgetPrototype();

// The room adds and removes its instances; a lookup of a negative or unknown id gives null.
CInstance* Instance_FindById(int32_t id);
void Instance_AddToIdMap(CInstance* instance);
void Instance_RemoveFromIdMap(CInstance* instance);
int32_t Instance_IdMapCount();
// Empties the id map, freeing no instance (a saved game replaces the room's instances).
void Instance_ForgetAllIds();
// Deletes every instance the id map holds and the map (the game ends); the room and the
// collector must let them go first or hold none of them.
void Instance_FreeAll();

// The last id handed out; a new instance takes the next. Starts at the package header's last
// instance id.
int32_t Instance_LastId();
int32_t Instance_NextId();
void Instance_SetLastId(int32_t id);

// The engine-wide event pass counter: every pass takes it as its threshold and advances it; an
// instance created later than a pass started waits for the next one.
int64_t Instance_EventPassCounter();
int64_t Instance_AdvanceEventPass();

// The instances' state starts again (the package goes, or a new one is being read).
void Instance_ResetState();

// Whether the instance's object, or an ancestor of it, is that object index.
bool Instance_IsOfObject(const CInstance* instance, int32_t objectIndex);
// An object record going away: the instance forgets it wherever it holds it (null: any record).
void Instance_ForgetObject(CInstance* instance, const CObject* object);
// The same for every live instance.
void Instance_ForgetObjectEverywhere(const CObject* object);
