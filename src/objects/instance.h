#pragma once

#include <cstdint>

#include "script/gc/object_base.h"

class CObject;
class CInstance;

// Instance flags.
constexpr uint32_t INSTANCE_DESTROYED = 0x1;
constexpr uint32_t INSTANCE_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_SOLID = 0x20;
constexpr uint32_t INSTANCE_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_OBJECT_CHANGE_PENDING = 0x40000;
constexpr uint32_t INSTANCE_IN_INACTIVE_LIST = 0x80000;
constexpr uint32_t INSTANCE_ROLLBACK_DESTROY_PENDING = 0x100000;
constexpr uint32_t INSTANCE_MANAGED = 0x200000;

// The link of an instance on an intrusive list that the engine walks without allocating (the
// with-blocks' list of instances to visit): neighbours, and the list the instance is on (null:
// none).
struct InstanceLink {
    CInstance* next;
    CInstance* previous;
    void* list;
};

// One game instance: a collected script object whose members are the variables its code adds,
// with the engine's own state beside them. Instances are found by id through one global map,
// live in the current room's lists and in the instance lists of their object and its ancestors.
// The collector owns them: a room that lets an instance go only detaches it.
class CInstance : public CVObjectBase {
public:
    // Members by the package's instance-variable count, unset by default; position, start and
    // previous position (x, y); the object index through `SetObjectIndex`, which with `link` puts
    // the instance on its object's lists. Every instance shares one prototype, "[[Instance]]".
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool link);
    ~CInstance() override;

    // Members freed, then the record.
    void Free(bool keepMap) override;
    void FreeOnGCThread(bool keepMap, DeferredReleaseList* list) override;
    // Off the pending lists and its object's lists, then the weak references are cleared.
    void ClearWeakRefs() override;

    // Stores the object index (-1 is kept as 0) and takes the object's record, depth and flags;
    // with `link` the instance joins the object's lists. An index without a record leaves the
    // instance without one.
    void SetObjectIndex(int32_t objectIndex, bool link);
    // Leaves the pending lists and its object's lists, when a room lets it go.
    void DetachFromRoom();

    CObject* m_objectRecord; // null while not linked to an object
    uint32_t m_instanceFlags;
    int32_t i_id;
    int32_t i_objindex;
    float i_x, i_y;
    float i_xstart, i_ystart;
    float i_xprevious, i_yprevious;
    float i_depth;
    float m_sortDepth;       // the depth it was placed in the room's active list by
    CInstance* m_roomNext;   // the room's active or inactive list
    CInstance* m_roomPrevious;
    InstanceLink m_withLink;
};

// The prototype all instances share; made with the first instance.
CVObjectBase* Instance_GetPrototype();
// The prototype's members are numbered by the package's variable ids: it goes with the package.
void Instance_ForgetPrototype();

// The id map of the instances of the current room (512 buckets keyed by id). The room adds and
// removes its instances; a lookup of a negative or unknown id gives null.
CInstance* Instance_FindById(int32_t id);
void Instance_AddToIdMap(CInstance* instance);
void Instance_RemoveFromIdMap(CInstance* instance);

// Whether the instance's object, or an ancestor of it, is that object index.
bool Instance_IsOfObject(const CInstance* instance, int32_t objectIndex);
