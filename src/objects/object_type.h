#pragma once

#include <cstdint>

#include "foundation/containers/indexed_list.h"
#include "foundation/containers/order_copy.h"
#include "foundation/containers/probe_hash_map.h"
#include "objects/events/event_types.h"

class CCode;
class CInstance;
class CVObjectBase;
class CObject;

// Object flags.
constexpr uint32_t OBJECT_TYPE_SOLID = 0x1;
constexpr uint32_t OBJECT_TYPE_VISIBLE = 0x2;
constexpr uint32_t OBJECT_TYPE_PERSISTENT = 0x4;
constexpr uint32_t OBJECT_TYPE_COLLISION_PARTICIPANT = 0x8; // has collision events or is named by one
constexpr uint32_t OBJECT_TYPE_ALWAYS = 0x10;               // set by the constructor and never cleared
constexpr uint32_t OBJECT_TYPE_COLLISION_QUERIED = 0x20;
constexpr uint32_t OBJECT_TYPE_COLLISIONS_RESOLVED = 0x40;
constexpr uint32_t OBJECT_TYPE_MANAGED = 0x80; // instances carry the managed flag

// The key of an event table entry: type in the high word, subtype in the low one.
constexpr uint64_t EventKey(int32_t type, int32_t subtype) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) | static_cast<uint32_t>(subtype);
}
constexpr int32_t EventKey_Type(uint64_t key) { return static_cast<int32_t>(key >> 32); }
constexpr int32_t EventKey_Subtype(uint64_t key) { return static_cast<int32_t>(static_cast<uint32_t>(key)); }

// One compiled event. The object that defines it (`m_owner`) owns it and its code; the tables of
// its descendants point at the same record, so whoever removes an owner first takes those
// entries out (Object_Delete, CObject::RemoveInheritedEvents).
class CEvent {
public:
    CEvent(CCode* code, int32_t owner) : m_code(code), m_owner(owner) {}
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Nothing to prepare: the code is built when the event is read.
    bool Prepare() { return true; }
    // Runs the event's code on (self, other) with argument_relative cleared meanwhile.
    void Execute(CVObjectBase* self, CVObjectBase* other);

    CCode* m_code; // null when the package has no code
    int32_t m_owner;
};

struct EventKeyTraits {
    static uint32_t Hash(uint64_t key) {
        return static_cast<uint32_t>(key) * 0x9E3779B1u ^ static_cast<uint32_t>(key >> 32) * 0x85EBCA77u;
    }
    static bool Equals(uint64_t a, uint64_t b) { return a == b; }
};

struct ObjectIndexTraits {
    static uint32_t Hash(int32_t key) { return static_cast<uint32_t>(key) * 0x9E3779B1u + 1u; }
    static bool Equals(int32_t a, int32_t b) { return a == b; }
};

using EventTable = CProbeHashMap<uint64_t, CEvent*, EventKeyTraits>;
// An object's list of instances: a removal finds the instance's node without walking, so that
// destroying many of an object's instances in a frame costs each one's removal, not the list's.
using InstanceList = SIndexedList<CInstance*>;
using ChildMap = CProbeHashMap<int32_t, CObject*, ObjectIndexTraits>;

struct ShapePoint {
    float x;
    float y;
};

// An object type: the template instances are made from. Every object lives in the object table
// under its object index. The record keeps the instances of the object itself and, in a second
// list, those of the object and of every descendant, each in the order they joined, so that code
// naming an object reaches its descendants' instances without walking the hierarchy. Its event
// table holds its own events and, once prepared, those it inherits, so that dispatch never walks
// the parents either.
class CObject {
public:
    // No name, no parent, visible, sprite, mask and parent index -1, depth 0, empty lists, no
    // physics.
    explicit CObject(int32_t objectIndex);
    // Leaves its instances without a record, deletes its own events and its shape points.
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // Back to the constructor's state: name, flags and indexes, both instance lists and the
    // event table emptied. The events stay: whoever owns them deletes them.
    void Clear();

    // Replaces the name with a copy; an empty or null text leaves no name.
    void SetName(const char* name);
    // Takes over a block from the memory manager as its name.
    void AdoptName(char* name);

    // Any entry of the table, own or inherited; null when none. Every dispatch asks: inline.
    CEvent* FindEvent(int32_t type, int32_t subtype) const {
        CEvent* const* event = m_events.FindValue(EventKey(type, subtype));
        return event != nullptr ? *event : nullptr;
    }
    // FindEvent's answer for the draw event (0, 0), which the draw pass asks of every instance:
    // kept until the event tables change (Object_EventTablesEpoch).
    CEvent* DrawEvent();
    // The entry only when this object defines it.
    CEvent* FindOwnEvent(int32_t type, int32_t subtype) const;
    // Puts an event it defines into its table; an event it defined under the same key is deleted.
    void AddOwnEvent(int32_t type, int32_t subtype, CEvent* event);

    // Whether an object up the parent chain (through the table's parent indexes, the object itself
    // not counting) has that index. The load refuses cycles, and so must every change of parent.
    bool HasAncestor(int32_t objectIndex) const;
    // Empties both instance lists; the instances keep their record.
    void ClearInstanceLists();
    // Marks the object and its descendants as targets of a collision query (unless it takes part
    // in collisions already).
    void MarkCollisionQueried();

    // Copies every event of its ancestors that it lacks; the nearest ancestor's wins.
    void InheritEventsFromParent();
    // Takes every entry it does not own out of its table.
    void RemoveInheritedEvents();
    // Extends its collision events to the descendants of the objects they name, and takes its
    // parent's collision entries; once per object (flag 0x40).
    void ResolveCollisionEvents();

    char* m_name;
    CObject* m_parent; // null without a parent
    ChildMap m_children;
    EventTable m_events; // every change is followed by Object_NoteEventTablesChanged
    ShapePoint* m_shapePoints;
    bool m_usesPhysics;
    bool m_sensor;
    bool m_awake;
    bool m_kinematic;
    int32_t m_shapeKind; // 0 circle, 1 box, 2 polygon
    int32_t m_collisionGroup;
    float m_density;
    float m_restitution;
    float m_linearDamping;
    float m_angularDamping;
    float m_friction;
    int32_t m_shapePointCount;
    InstanceList m_ownInstances;
    InstanceList m_allInstances; // the object's and its descendants'
    // The own list's order as an array of (node, instance), for the event passes' walks
    // (EventPass_Walk): the node is kept for the walk by links that takes over after a change.
    struct OwnEntry {
        InstanceList::Node* node;
        CInstance* instance;
    };
    OrderCopy<OwnEntry> m_ownOrder{};
    // DrawEvent's kept answer, good while the event tables' count is `m_drawEventEpoch`.
    CEvent* m_drawEvent = nullptr;
    uint32_t m_drawEventEpoch = 0;
    bool m_drawEventKept = false;
    uint32_t m_flags;
    int32_t m_spriteIndex;
    int32_t m_depth;
    int32_t m_parentIndex;
    int32_t m_maskIndex;
    int32_t m_objectIndex;
};

bool CObject_HasEvent(const CObject* object, int32_t type, int32_t subtype);

// The object table: 512 buckets keyed by object index. Made empty before a package's chunks are
// read; Object_FreeAll lets it go with the package.
void Object_InitTable();
// Deletes every object and the table; the object count and the internal object index become 0.
void Object_FreeAll();
// One more than the highest index handed out.
int32_t Object_Count();
// A count that moves on with every change to the table or to an object's event table (whoever
// changes `m_events` says so with Object_NoteEventTablesChanged): while it stands still, an event
// looked up earlier is still the one a dispatch would find. The count stays at this place for the
// whole run, so that a loop may hold on to it.
const uint32_t& Object_EventTablesEpoch();
void Object_NoteEventTablesChanged();
// The object that the engine makes its own instances of (layer and room code); -1 before a
// package has been read.
int32_t Object_InternalIndex();
// The marker bits collected from the objects' sprite fields.
uint32_t Object_PackageMarker();
// A new empty object with index = the object count, named "__CVInternalObject__" and the index.
int32_t Object_Add();
// The object count becomes at least `count` (the chunk's slots, empty ones included).
void Object_ReserveIndexes(int32_t count);
// Inserts a record under its own index, raising the object count past it (the chunk reader).
void Object_Insert(CObject* object);
// Adds the internal object after the package's (the chunk reader's last step).
void Object_AddInternal();
// Collects marker bits of an object's sprite field.
void Object_AddPackageMarker(uint32_t bits);
// Removes the index from the table; the object count stays. Its instances leave its and its
// ancestors' lists and keep their object index without a record (they receive no events); no
// other object keeps a pointer to it or to its events. The record itself, whose event may be the
// one running the call, is deleted by Object_FreeRetired.
bool Object_Delete(int32_t objectIndex);
// Deletes the records Object_Delete took out of the table; called where no code runs (the frame's
// clean-up of destroyed instances) and when the table goes.
void Object_FreeRetired();
// The record, or null for an index without one.
CObject* Object_Find(int32_t objectIndex);
// The event that the table of the object of that index holds for (type, subtype); null when none
// or without such an object. The last answer is kept while no table changes (the draw pass asks
// it for every instance, mostly of one object).
CEvent* Object_FindEventOf(int32_t objectIndex, int32_t type, int32_t subtype);
bool Object_Exists(int32_t objectIndex);
// The name, or "<undefined>".
const char* Object_GetName(int32_t objectIndex);
// The index of the first object in table order with that name; -1 when none.
int32_t Object_FindByName(const char* name);
// Every object in table order (bucket by bucket, each in insertion order).
template <typename F>
void Object_ForEach(F&& visit);
void Object_ClearAllInstanceLists();

// The instance joins the object's own list and the all-instances lists of the object and of each
// ancestor; removal leaves them again (a list that does not hold it is left alone).
void Object_AddInstance(CObject* object, CInstance* instance);
void Object_RemoveInstance(CObject* object, CInstance* instance);

// The walk behind Object_ForEach.
CObject* Object_First(const void** cursor);
CObject* Object_Next(const void** cursor);

template <typename F>
void Object_ForEach(F&& visit) {
    const void* cursor = nullptr;
    for (CObject* object = Object_First(&cursor); object != nullptr; object = Object_Next(&cursor)) visit(object);
}
