#include "objects/instances/instance.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "foundation/containers/hash_map.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/run_settings.h"
#include "objects/collision/collision_tree.h"
#include "objects/instances/draw_depth.h"
#include "objects/instances/instance_alarms.h"
#include "objects/instances/instance_hot_fields.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_type.h"
#include "objects/objects_hooks.h"
#include "objects/skeleton/skeleton_instance.h"
#include "rooms/room.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/property_map.h"
#include "script/package/game_header.h"
#include "script/package/package_data.h"
#include "script/structs/method_values.h"
#include "script/values/value.h"

namespace {

using IdMap = CHashMap<int32_t, CInstance*>;

struct InstanceState {
    IdMap* ids = nullptr;
    int32_t lastId = 0;
    int64_t eventPassCounter = 0; // the engine's g_EventPassCounter
    CVObjectBase* prototype = nullptr;
};

InstanceState g_instances;

// Not in the record: they count live path states and set alarms, which outlive any reset (see
// instance.h and instance_alarms.h).
std::atomic<int32_t> g_pathStates{0};
std::atomic<int32_t> g_alarmsSet[INSTANCE_ALARM_COUNT];

bool Listed(const List<CInstance*>& list, const CInstance* instance) {
    return std::find(list.begin(), list.end(), instance) != list.end();
}

void AddOnce(List<CInstance*>& list, CInstance* instance) {
    if (!Listed(list, instance)) list.Add(instance);
}

void LeaveLists(CInstance* instance) {
    Run_ForgetInstance(instance);
    CollisionTree_Remove(instance);
    Object_RemoveInstance(instance->m_objectRecord, instance);
    // A change of object still pending leaves the instance on the previous object's lists.
    if (instance->m_previousObject != nullptr) Object_RemoveInstance(instance->m_previousObject, instance);
}

// Solid, visible and persistent from the object (the first steps of taking an object's state).
void TakeObjectFlags(CInstance* instance, const CObject* object) {
    instance->SetSolid((object->m_flags & OBJECT_TYPE_SOLID) != 0);
    auto take = [instance](bool on, uint32_t flag) {
        if (on)
            instance->m_instanceFlags |= flag;
        else
            instance->m_instanceFlags &= ~flag;
    };
    take((object->m_flags & OBJECT_TYPE_VISIBLE) != 0, INSTANCE_VISIBLE);
    take((object->m_flags & OBJECT_TYPE_PERSISTENT) != 0, INSTANCE_PERSISTENT);
}

void MarkBoxDirty(CInstance* instance) {
    instance->m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    CollisionTree_MarkDirty(instance);
}

float Clamp01(float value) { return std::min(1.0f, std::max(0.0f, value)); }

// The sprite's skeleton when it is a skeleton sprite with one; null otherwise.
const CSkeletonSprite* SkeletonOf(int32_t spriteIndex) {
    const CSprite* sprite = Sprite_Data(spriteIndex);
    return sprite != nullptr && sprite->m_kind == SPRITE_KIND_SKELETON ? sprite->m_skeleton : nullptr;
}

// A pose under way may be running this instance's code: the state lives until it is over.
void FreeSkeleton(CInstance* instance) {
    SkeletonInstance_Delete(instance->m_skeleton);
    instance->m_skeleton = nullptr;
}

} // namespace

CVObjectBase* Instance_GetPrototype() {
    if (g_instances.prototype == nullptr) {
        g_instances.prototype = Method_CreatePrototype();
        g_instances.prototype->m_className = "[[Instance]]";
    }
    return g_instances.prototype;
}

void Instance_ForgetPrototype() { g_instances.prototype = nullptr; }

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool link)
    : CVObjectBase(static_cast<uint32_t>(g_Package.instanceVariableCount), KIND_UNSET),
      m_instanceFlags(0), m_creationStamp(g_instances.eventPassCounter), m_objectRecord(nullptr),
      m_hot(InstanceHot_TakeSlot(&m_hotSlot)), i_objindex(0), i_spriteindex(0), i_x(0.0f), i_y(0.0f),
      i_hspeed(0.0f), i_vspeed(0.0f), i_friction(0.0f), i_gravity(0.0f), m_path(nullptr), m_skeleton(nullptr),
      i_speed(0.0f), i_direction(0.0f), i_gravitydir(270.0f), i_id(0), m_roomNext(nullptr),
      m_deferredDestroyFrame(-1), m_physicsObject(nullptr), m_sequenceInstance(nullptr), m_sequenceHead(0.0f),
      m_previousSequenceHead(0.0f), m_animationSpeedScale(1.0f), i_imagescalex(1.0f), i_imagescaley(1.0f),
      i_imageangle(0.0f), i_imagealpha(1.0f), i_imageblend(0xFFFFFF), i_xstart(0.0f), i_ystart(0.0f), i_bbox{},
      m_creationCode(nullptr), m_preCreationCode(nullptr), m_previousObject(nullptr),
      m_layerId(-1), i_maskindex(0), m_mouseOver(2), m_roomPrevious(nullptr), m_roomList(nullptr),
      m_collisionDirtyLink{}, m_collisionEventLink{}, i_depth(0.0f), m_sortDepth(0.0f), m_lastFrameCount(-1.0f), m_collisionPassMark(-1),
      m_collisionLeafStamp(0), m_collisionLeaf(nullptr), m_withLink{} {
    GC_EnterNewObject(this, OBJECT_KIND_INSTANCE);
    SetObjectIndex(objectIndex, link);
    i_x = i_xstart = XPrevious() = x;
    i_y = i_ystart = YPrevious() = y;
    i_id = id;
    m_prototype = Instance_GetPrototype();
    GC_WriteBarrier(this, m_prototype);
}

CInstance::~CInstance() {
    // The collector takes an instance out of its table, and out of every list (`ClearWeakRefs`),
    // on the main thread before it frees it, possibly on its own thread, which must touch none
    // of the game's lists. Only an instance deleted while still in the table leaves them here.
    if (m_tableSlot >= 0) {
        DestroyPhysicsObject();
        LeaveLists(this);
        GC_RemoveFromObjectTable(this);
    }
    FreeSkeleton(this);
    // The entries are read here, possibly on the collector's thread, before the slot goes back:
    // until then no other instance can take it.
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm)
        Instance_CountAlarmChange(alarm, InstanceHot_Alarm(m_hot, alarm), -1);
    InstanceHot_GiveBack(m_hotSlot);
    if (m_path != nullptr) {
        delete m_path;
        g_pathStates.fetch_sub(1, std::memory_order_relaxed);
    }
}

void CInstance::Free(bool keepMap) {
    // As every object freed on the main thread: no weak reference may keep pointing at it.
    ClearWeakRefs();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void CInstance::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) {
    FreeMembers(keepMap, list);
    delete this;
}

void CInstance::ClearWeakRefs() {
    DestroyPhysicsObject();
    LeaveLists(this);
    FreeSkeleton(this);
    m_objectRecord = nullptr;
    m_previousObject = nullptr;
    CVObjectBase::ClearWeakRefs();
}

void CInstance::SetObjectIndex(int32_t objectIndex, bool link) {
    i_objindex = objectIndex;
    if (m_objectRecord != nullptr) {
        Object_RemoveInstance(m_objectRecord, this);
        m_objectRecord = nullptr;
    }
    if (objectIndex == -1) i_objindex = 0;
    CObject* object = Object_Find(objectIndex);
    if (object == nullptr) return;
    m_objectRecord = object;
    if (link) Object_AddInstance(object, this);
    i_maskindex = object->m_maskIndex;
    i_depth = static_cast<float>(object->m_depth);
    TakeObjectFlags(this, object);
    SetSpriteIndex(object->m_spriteIndex);
    if ((object->m_flags & OBJECT_TYPE_MANAGED) != 0)
        m_instanceFlags |= INSTANCE_MANAGED;
    else
        m_instanceFlags &= ~INSTANCE_MANAGED;
    MarkBoxDirty(this);
}

void CInstance::DetachFromRoom() {
    Run_ForgetInstance(this);
    CollisionTree_Remove(this);
    Object_RemoveInstance(m_objectRecord, this);
    if (m_previousObject != nullptr) {
        Object_RemoveInstance(m_previousObject, this);
        m_previousObject = nullptr;
    }
}

void CInstance::ChangeObject(int32_t objectIndex) {
    AddOnce(Run_PendingObjectChanges(), this);
    m_instanceFlags |= INSTANCE_OBJECT_CHANGE_PENDING;
    // The lists it is on are the first object's until the change is applied.
    if (m_previousObject == nullptr) m_previousObject = m_objectRecord;
    i_objindex = objectIndex;
    CObject* object = Object_Find(objectIndex);
    m_objectRecord = object;
    if (object == nullptr) return;
    i_maskindex = object->m_maskIndex;
    const bool newer = RunSettings_NewPackageFormat();
    if (!newer) i_depth = static_cast<float>(object->m_depth);
    TakeObjectFlags(this, object);
    SetSpriteIndex(object->m_spriteIndex);
    if (!newer) AddOnce(Run_PendingDepthChanges(), this);
    BindToRoomPhysics(Room_Current());
    MarkBoxDirty(this);
}

void CInstance::ApplyObjectChange() {
    if (m_previousObject != nullptr) {
        Object_RemoveInstance(m_previousObject, this);
        m_previousObject = nullptr;
    }
    // The object's lists are the running room's: an instance it does not hold joins them when its
    // own room wakes, or never.
    if (!Room_CurrentHolds(this)) return;
    Object_AddInstance(m_objectRecord, this);
    if ((m_instanceFlags & INSTANCE_DEACTIVATED) != 0) return;
    Room_Current()->PlaceAgainByDepth(this);
}

void CInstance::CopyFrom(const CInstance* source, bool link) {
    Object_RemoveInstance(m_objectRecord, this);
    m_lastFrameCount = -1.0f;
    i_id = source->i_id;
    i_spriteindex = source->i_spriteindex;
    m_sequenceHead = source->m_sequenceHead;
    m_previousSequenceHead = source->m_previousSequenceHead;
    m_animationSpeedScale = source->m_animationSpeedScale;
    ImageIndex() = source->ImageIndex();
    ImageSpeed() = source->ImageSpeed();
    i_imagescalex = source->i_imagescalex;
    i_imagescaley = source->i_imagescaley;
    i_imageangle = source->i_imageangle;
    i_imagealpha = source->i_imagealpha;
    i_imageblend = source->i_imageblend;
    i_maskindex = source->i_maskindex;
    i_depth = source->i_depth;
    i_x = source->i_x;
    i_y = source->i_y;
    i_xstart = source->i_xstart;
    i_ystart = source->i_ystart;
    XPrevious() = source->XPrevious();
    YPrevious() = source->YPrevious();
    i_direction = source->i_direction;
    i_speed = source->i_speed;
    i_friction = source->i_friction;
    i_gravitydir = source->i_gravitydir;
    i_gravity = source->i_gravity;
    i_hspeed = source->i_hspeed;
    i_vspeed = source->i_vspeed;
    if ((source->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
        MarkBoxDirty(this);
    else
        m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
    std::copy(std::begin(source->i_bbox), std::end(source->i_bbox), std::begin(i_bbox));
    i_objindex = source->i_objindex;
    m_objectRecord = source->m_objectRecord;
    if (link && m_objectRecord != nullptr) Object_AddInstance(m_objectRecord, this);
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) SetAlarm(alarm, source->GetAlarm(alarm));
    if (source->m_propertyMap != nullptr) {
        for (const auto& entry : *source->m_propertyMap) {
            RValue* slot = GetMapSlot(entry.key);
            RValue_Assign(slot, entry.value);
            if ((slot->kind & RVALUE_KIND_MASK) == KIND_OBJECT && slot->obj != nullptr) GC_WriteBarrier(this, slot->obj);
        }
    }
    // Copied whole: the callers change the bits they name afterwards.
    m_instanceFlags = source->m_instanceFlags;
    if (source->m_path != nullptr) {
        const InstancePathState& from = *source->m_path;
        SetPathIndex(from.pathIndex);
        SetPathPosition(from.pathPosition);
        SetPathSpeed(from.pathSpeed);
        SetPathScale(from.pathScale);
        SetPathOrientation(from.pathOrientation);
        SetPathEndAction(from.pathEndAction);
        SetPathPositionPrevious(from.pathPositionPrevious);
        SetTimelineIndex(from.timelineIndex);
        SetTimelinePositionPrevious(from.timelinePositionPrevious);
        SetTimelinePosition(from.timelinePosition);
        SetTimelineSpeed(from.timelineSpeed);
    }
    m_creationCode = source->m_creationCode;
    m_preCreationCode = source->m_preCreationCode;
    if (source->m_skeleton != nullptr) {
        FreeSkeleton(this);
        m_skeleton = new CSkeletonInstance(nullptr);
        m_skeleton->CopyFrom(*source->m_skeleton);
    }
    m_layerId = source->m_layerId;
}

void CInstance::SetSpriteIndex(int32_t spriteIndex) {
    if (spriteIndex == i_spriteindex) return;
    m_lastFrameCount = -1.0f;
    i_spriteindex = spriteIndex;
    if (Sprite_Exists(spriteIndex)) {
        FreeSkeleton(this);
        if (const CSkeletonSprite* skeleton = SkeletonOf(spriteIndex)) m_skeleton = new CSkeletonInstance(skeleton);
    }
    const int32_t frames = std::max(0, Sprite_FrameCount(spriteIndex));
    if (static_cast<int64_t>(std::trunc(ImageIndex())) >= frames) ImageIndex() = 0.0f;
    MarkBoxDirty(this);
}

void CInstance::SetSolid(bool solid) {
    if (solid) {
        m_instanceFlags |= INSTANCE_SOLID | INSTANCE_BBOX_DIRTY;
        CollisionTree_MarkDirty(this);
        return;
    }
    m_instanceFlags &= ~INSTANCE_SOLID;
    const uint32_t colliding = OBJECT_TYPE_COLLISION_PARTICIPANT | OBJECT_TYPE_COLLISION_QUERIED;
    const bool objectCollides = m_objectRecord != nullptr && (m_objectRecord->m_flags & colliding) != 0;
    if (!CollisionTree_AllInstancesMode() && !objectCollides) CollisionTree_Remove(this);
}

void CInstance::SetMaskIndex(int32_t maskIndex) {
    if (maskIndex == i_maskindex) return;
    i_maskindex = maskIndex;
    MarkBoxDirty(this);
}

void CInstance::UpdateSimpleDrawFlag() {
    const bool simple = i_imagescalex == 1.0f && i_imagescaley == 1.0f && i_imageangle == 0.0f &&
                        i_imageblend == 0xFFFFFF && i_imagealpha == 1.0f;
    if (simple)
        m_instanceFlags |= INSTANCE_SIMPLE_DRAW;
    else
        m_instanceFlags &= ~INSTANCE_SIMPLE_DRAW;
}

void CInstance::SetImageAngle(float angle) {
    if (angle == i_imageangle) return;
    i_imageangle = angle;
    UpdateSimpleDrawFlag();
    MarkBoxDirty(this);
}

void CInstance::SetImageXScale(float scale) {
    if (scale == i_imagescalex) return;
    i_imagescalex = scale;
    UpdateSimpleDrawFlag();
    MarkBoxDirty(this);
}

void CInstance::SetImageYScale(float scale) {
    if (scale == i_imagescaley) return;
    i_imagescaley = scale;
    UpdateSimpleDrawFlag();
    MarkBoxDirty(this);
}

void CInstance::SetPosition(float x, float y) {
    // The skeleton pointer lies on the record's second hot line: a moved instance does not read it.
    if (x == i_x && y == i_y && m_skeleton == nullptr) return;
    m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    i_x = x;
    i_y = y;
    CollisionTree_MarkDirty(this);
}

float CInstance::GetSkeletonImageIndex() {
    const CSprite* sprite = Sprite_Data(i_spriteindex);
    if (sprite == nullptr) return ImageIndex();
    const float frames = sprite->m_kind == SPRITE_KIND_SKELETON ? m_skeleton->GetAnimationFrames(sprite, 0)
                                                                : static_cast<float>(sprite->m_frameCount);
    if (frames > 0.0f) {
        // The same place in an animation that now lasts another number of frames.
        if (m_lastFrameCount > 0.0f && m_lastFrameCount != frames) {
            const float scale = frames / m_lastFrameCount;
            ImageIndex() *= scale;
            m_skeleton->SetStoredFrame(std::trunc(m_skeleton->StoredFrame() * scale));
        }
        m_lastFrameCount = frames;
    }
    return ImageIndex();
}

float CInstance::GetImageNumber() const {
    const CSprite* sprite = Sprite_Data(i_spriteindex);
    if (sprite == nullptr) return 0.0f;
    if (sprite->m_kind != SPRITE_KIND_SKELETON) return static_cast<float>(std::max(0, sprite->m_frameCount));
    // The state is made on first use, also when the count is what asks for it.
    const CSkeletonInstance* skeleton = const_cast<CInstance*>(this)->GetSkeletonInstance();
    return skeleton != nullptr ? skeleton->GetAnimationFrames(sprite, 0) : 0.0f;
}

CSkeletonInstance* CInstance::GetSkeletonInstance() {
    // A state whose sprite data went holds nothing: whatever skeleton the index shows now gets a
    // state of its own.
    if (m_skeleton != nullptr && m_skeleton->Orphaned()) FreeSkeleton(this);
    const CSkeletonSprite* skeleton = SkeletonOf(i_spriteindex);
    if (skeleton == nullptr) return nullptr;
    if (m_skeleton == nullptr) m_skeleton = new CSkeletonInstance(skeleton);
    return m_skeleton;
}
int32_t CInstance::GetSpriteFrameCount() const { return Sprite_FrameCount(i_spriteindex); }

int32_t CInstance::GetAlarm(int32_t alarm) const {
    return alarm >= 0 && alarm < INSTANCE_ALARM_COUNT ? InstanceHot_Alarm(m_hot, alarm) : -1;
}

void CInstance::SetAlarm(int32_t alarm, int32_t value) {
    if (alarm < 0 || alarm >= INSTANCE_ALARM_COUNT) return;
    int32_t& timer = InstanceHot_Alarm(m_hot, alarm);
    Instance_CountAlarmChange(alarm, timer, value);
    timer = value;
}

int32_t Instance_AlarmsSet(int32_t alarm) { return g_alarmsSet[alarm].load(std::memory_order_relaxed); }

void Instance_CountAlarmChange(int32_t alarm, int32_t before, int32_t after) {
    if ((before >= 0) != (after >= 0)) g_alarmsSet[alarm].fetch_add(after >= 0 ? 1 : -1, std::memory_order_relaxed);
}

InstancePathState& CInstance::PathState() {
    if (m_path == nullptr) {
        m_path = new InstancePathState();
        g_pathStates.fetch_add(1, std::memory_order_relaxed);
    }
    return *m_path;
}

const std::atomic<int32_t>& Instance_PathStateCount() { return g_pathStates; }

void CInstance::SetPathPosition(float position) { PathState().pathPosition = Clamp01(position); }
void CInstance::SetPathPositionPrevious(float position) { PathState().pathPositionPrevious = Clamp01(position); }

// An instance no running room holds (one of a sleeping room, or of none, that a bound method
// still reaches) keeps its state: there is no list of the running room to move it between.
void CInstance::Activate() {
    if (!Room_CurrentHolds(this)) return;
    if ((m_instanceFlags & INSTANCE_IN_INACTIVE_LIST) != 0) AddOnce(Run_PendingActivations(), this);
    if ((m_instanceFlags & INSTANCE_DEACTIVATED) != 0) CollisionTree_MarkDirty(this);
    m_instanceFlags &= ~INSTANCE_DEACTIVATED;
}

void CInstance::Deactivate() {
    if (!Room_CurrentHolds(this)) return;
    if ((m_instanceFlags & INSTANCE_IN_INACTIVE_LIST) == 0) AddOnce(Run_PendingActivations(), this);
    m_instanceFlags |= INSTANCE_DEACTIVATED;
}

void CInstance::SetDeactivated(bool deactivated) {
    if (deactivated) {
        m_instanceFlags |= INSTANCE_DEACTIVATED;
        return;
    }
    if ((m_instanceFlags & INSTANCE_DEACTIVATED) != 0) CollisionTree_MarkDirty(this);
    m_instanceFlags &= ~INSTANCE_DEACTIVATED;
}

CInstance* Instance_FindById(int32_t id) {
    if (id < 0 || g_instances.ids == nullptr) return nullptr;
    auto* element = g_instances.ids->Find(id);
    return element != nullptr ? element->value : nullptr;
}

// 512 buckets at first; the map doubles them whenever it holds as many instances as buckets, so
// that a lookup meets about one instance whatever the room holds (ids run up one by one, and the
// id itself picks the bucket).
void Instance_AddToIdMap(CInstance* instance) {
    if (g_instances.ids == nullptr) g_instances.ids = new IdMap(512);
    IdMap* ids = g_instances.ids;
    if (static_cast<uint32_t>(ids->Count()) >= ids->BucketCount()) ids->Rehash(ids->BucketCount() * 2);
    ids->Insert(instance->i_id, instance);
}

void Instance_RemoveFromIdMap(CInstance* instance) {
    if (g_instances.ids == nullptr) return;
    for (auto* element = g_instances.ids->Find(instance->i_id); element != nullptr; element = IdMap::FindNext(element)) {
        if (element->value == instance) {
            g_instances.ids->Remove(element);
            return;
        }
    }
}

void Instance_ForgetAllIds() {
    if (g_instances.ids != nullptr) g_instances.ids->Clear();
}

int32_t Instance_IdMapCount() { return g_instances.ids != nullptr ? g_instances.ids->Count() : 0; }

void Instance_FreeAll() {
    if (g_instances.ids == nullptr) return;
    // Taken out of the map first: finding the first of many buckets again after every removal
    // would cost the whole map each time.
    std::vector<CInstance*> all;
    all.reserve(static_cast<size_t>(g_instances.ids->Count()));
    for (const IdMap::Element& element : *g_instances.ids) all.push_back(element.value);
    g_instances.ids->Clear();
    for (CInstance* instance : all) {
        if (instance == nullptr) continue;
        // The room holding it lets it go first (its lists and its root).
        if (Room_CurrentHolds(instance)) Room_Current()->RemoveInstance(instance, true);
        GC_FreeObject(instance, false);
    }
    delete g_instances.ids;
    g_instances.ids = nullptr;
}

int32_t Instance_LastId() { return g_instances.lastId; }
int32_t Instance_NextId() { return ++g_instances.lastId; }
void Instance_SetLastId(int32_t id) { g_instances.lastId = id; }

int64_t Instance_EventPassCounter() { return g_instances.eventPassCounter; }
int64_t Instance_AdvanceEventPass() { return g_instances.eventPassCounter++; }

void Instance_ResetState() {
    Instance_FreeAll();
    Run_PendingActivations().Clear();
    Run_PendingObjectChanges().Clear();
    Run_PendingDepthChanges().Clear();
    g_instances = InstanceState{};
    g_instances.lastId = static_cast<int32_t>(g_GameHeader.lastInstanceId);
}

bool Instance_IsOfObject(const CInstance* instance, int32_t objectIndex) {
    for (const CObject* object = instance->m_objectRecord; object != nullptr; object = object->m_parent)
        if (object->m_objectIndex == objectIndex) return true;
    return false;
}

void Instance_ForgetObject(CInstance* instance, const CObject* object) {
    if (object == nullptr || instance->m_objectRecord == object) instance->m_objectRecord = nullptr;
    if (object == nullptr || instance->m_previousObject == object) instance->m_previousObject = nullptr;
}

void Instance_ForgetObjectEverywhere(const CObject* object) {
    // Every live instance is in the collector's table, wherever else it stands (room lists,
    // pending lists, or none while a command builds it).
    const int32_t capacity = GC_GetTableCapacity();
    for (int32_t slot = 0; slot < capacity; ++slot) {
        CVObjectBase* entry = GC_GetTableObject(slot);
        if (entry != nullptr && entry->m_kind == OBJECT_KIND_INSTANCE)
            Instance_ForgetObject(static_cast<CInstance*>(entry), object);
    }
}

CInstance* Instance_SelfOrReport(CVObjectBase* self) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) ReportRuntimeError("current self is not an instance");
    return instance;
}

int32_t Instance_GetDepth(CVObjectBase* self) {
    if (const CInstance* instance = Instance_From(self)) return static_cast<int32_t>(instance->i_depth);
    return static_cast<int32_t>(DrawDepth_Get());
}
