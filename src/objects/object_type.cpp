#include "objects/object_type.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/containers/hash_map.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "objects/events/event_types.h"
#include "objects/instances/instance.h"
#include "script/calls/code_entry.h"

namespace {

using ObjectMap = CHashMap<int32_t, CObject*>;

// The object table and what is kept beside it.
struct ObjectTable {
    ObjectMap* map = nullptr;
    int32_t count = 0;          // one more than the highest index handed out
    int32_t internalIndex = -1; // the engine's own object, added after the package's
    uint32_t packageMarker = 0; // marker bits of the objects' sprite fields
    // Records deleted from the table whose events' code may still be running (a script that
    // deletes the object of the event it runs in): freed once no code runs.
    std::vector<CObject*> retired;
    // What `Object_Find` answers for the indexes below DIRECT_INDEX_LIMIT, kept beside the map
    // with every change to it: every event dispatch looks its object up. Null: none.
    std::vector<CObject*> direct;
    // Moves on with every change to the table or to any object's events: an event pass that
    // looked an event up keeps using it while this stands still.
    uint32_t eventTablesEpoch = 0;
    // The last answer of Object_FindEventOf, good while the epoch is the one it was found under.
    struct {
        bool found = false;
        uint32_t epoch = 0;
        int32_t objectIndex = 0;
        uint64_t key = 0;
        CEvent* event = nullptr;
    } lastEvent;
};

// Indexes at or past it (only games that add that many objects) are looked up in the map.
constexpr int32_t DIRECT_INDEX_LIMIT = 1 << 16;

ObjectTable g_objects;

void DeleteObject(CObject** object) { delete *object; }

CObject* FindInMap(int32_t objectIndex) {
    ObjectMap::Element* element = g_objects.map->Find(objectIndex);
    return element != nullptr ? element->value : nullptr;
}

// The map answers with the record inserted first under an index; so does the direct table.
void UpdateDirect(int32_t objectIndex) {
    if (objectIndex < 0 || objectIndex >= DIRECT_INDEX_LIMIT) return;
    std::vector<CObject*>& direct = g_objects.direct;
    if (direct.size() <= static_cast<size_t>(objectIndex)) direct.resize(static_cast<size_t>(objectIndex) + 1, nullptr);
    direct[static_cast<size_t>(objectIndex)] = FindInMap(objectIndex);
}

// Every key of the table whose entry satisfies `take`, collected first: deleting shifts entries.
template <typename F>
std::vector<uint64_t> KeysWhere(const EventTable& table, F&& take) {
    std::vector<uint64_t> keys;
    for (const auto& entry : table)
        if (take(entry.value)) keys.push_back(entry.key);
    return keys;
}


} // namespace

CEvent::~CEvent() { delete m_code; }

CObject::CObject(int32_t objectIndex)
    : m_name(nullptr), m_parent(nullptr), m_children(4), m_events(8), m_shapePoints(nullptr), m_usesPhysics(false),
      m_sensor(false), m_awake(false), m_kinematic(false), m_shapeKind(0), m_collisionGroup(0), m_density(0.0f),
      m_restitution(0.0f), m_linearDamping(0.0f), m_angularDamping(0.0f), m_friction(0.0f), m_shapePointCount(0),
      m_flags(OBJECT_TYPE_VISIBLE | OBJECT_TYPE_ALWAYS), m_spriteIndex(-1), m_depth(0), m_parentIndex(-1),
      m_maskIndex(-1), m_objectIndex(objectIndex) {}

CObject::~CObject() {
    m_ownOrder.Free();
    // Own events may stand under several keys (collision events extended to descendants).
    std::vector<CEvent*> own;
    for (const auto& entry : m_events)
        if (entry.value->m_owner == m_objectIndex) own.push_back(entry.value);
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    m_events.Clear();
    Object_NoteEventTablesChanged();
    for (CEvent* event : own) delete event;
    Clear();
    MemoryManager_Free(m_shapePoints);
}

void CObject::Clear() {
    MemoryManager_Free(m_name);
    m_name = nullptr;
    m_parent = nullptr;
    m_flags = OBJECT_TYPE_VISIBLE | OBJECT_TYPE_ALWAYS;
    m_spriteIndex = -1;
    m_parentIndex = -1;
    m_maskIndex = -1;
    m_depth = 0;
    m_ownInstances.Clear();
    m_allInstances.Clear();
    m_events.Clear();
    Object_NoteEventTablesChanged();
}

CEvent* CObject::DrawEvent() {
    const uint32_t epoch = g_objects.eventTablesEpoch;
    if (!m_drawEventKept || m_drawEventEpoch != epoch) {
        m_drawEvent = FindEvent(EVENT_DRAW, 0);
        m_drawEventEpoch = epoch;
        m_drawEventKept = true;
    }
    return m_drawEvent;
}

void CObject::SetName(const char* name) {
    MemoryManager_Free(m_name);
    m_name = name != nullptr && name[0] != '\0' ? String_Duplicate(name) : nullptr;
}

void CObject::AdoptName(char* name) {
    MemoryManager_Free(m_name);
    m_name = name;
}

CEvent* CObject::FindOwnEvent(int32_t type, int32_t subtype) const {
    CEvent* event = FindEvent(type, subtype);
    return event != nullptr && event->m_owner == m_objectIndex ? event : nullptr;
}

void CObject::AddOwnEvent(int32_t type, int32_t subtype, CEvent* event) {
    CEvent* replaced = FindOwnEvent(type, subtype);
    m_events.Insert(EventKey(type, subtype), event);
    Object_NoteEventTablesChanged();
    if (replaced != nullptr && replaced != event) delete replaced;
}

bool CObject_HasEvent(const CObject* object, int32_t type, int32_t subtype) {
    return object != nullptr && object->FindEvent(type, subtype) != nullptr;
}

bool CObject::HasAncestor(int32_t objectIndex) const {
    for (int32_t parent = m_parentIndex; parent >= 0;) {
        if (parent == objectIndex) return true;
        const CObject* record = Object_Find(parent);
        if (record == nullptr) return false;
        parent = record->m_parentIndex;
    }
    return false;
}

void CObject::ClearInstanceLists() {
    m_ownInstances.Clear();
    m_allInstances.Clear();
}

void CObject::MarkCollisionQueried() {
    if ((m_flags & (OBJECT_TYPE_COLLISION_PARTICIPANT | OBJECT_TYPE_COLLISION_QUERIED)) != 0) return;
    m_flags |= OBJECT_TYPE_COLLISION_QUERIED;
    for (const auto& child : m_children) child.value->MarkCollisionQueried();
}

void CObject::RemoveInheritedEvents() {
    const int32_t self = m_objectIndex;
    for (uint64_t key : KeysWhere(m_events, [self](const CEvent* e) { return e->m_owner != self; }))
        m_events.Delete(key);
    Object_NoteEventTablesChanged();
}

void Object_InitTable() {
    Object_FreeAll();
    g_objects.map = new ObjectMap(512, DeleteObject);
}

void Object_FreeAll() {
    if (g_objects.map != nullptr) {
        Instance_ForgetObjectEverywhere(nullptr);
        // Tables point at their ancestors' events: those entries go while every event still stands.
        Object_ForEach([](CObject* object) {
            object->RemoveInheritedEvents();
            object->m_parent = nullptr;
        });
        delete g_objects.map;
    }
    Object_FreeRetired();
    const uint32_t epoch = g_objects.eventTablesEpoch;
    g_objects = ObjectTable{};
    g_objects.eventTablesEpoch = epoch + 1;
}

int32_t Object_Count() { return g_objects.count; }
const uint32_t& Object_EventTablesEpoch() { return g_objects.eventTablesEpoch; }
void Object_NoteEventTablesChanged() { ++g_objects.eventTablesEpoch; }
int32_t Object_InternalIndex() { return g_objects.internalIndex; }
uint32_t Object_PackageMarker() { return g_objects.packageMarker; }
void Object_AddPackageMarker(uint32_t bits) { g_objects.packageMarker |= bits; }

void Object_ReserveIndexes(int32_t count) {
    if (g_objects.map == nullptr) Object_InitTable();
    g_objects.count = std::max(g_objects.count, count);
}

void Object_Insert(CObject* object) {
    if (g_objects.map == nullptr) Object_InitTable();
    g_objects.map->Insert(object->m_objectIndex, object);
    UpdateDirect(object->m_objectIndex);
    g_objects.count = std::max(g_objects.count, object->m_objectIndex + 1);
    Object_NoteEventTablesChanged();
}

int32_t Object_Add() {
    auto* object = new CObject(g_objects.count);
    char name[48];
    std::snprintf(name, sizeof name, "__CVInternalObject__%d", object->m_objectIndex);
    object->SetName(name);
    Object_Insert(object);
    return object->m_objectIndex;
}

void Object_AddInternal() {
    g_objects.internalIndex = Object_Add();
}

bool Object_Delete(int32_t objectIndex) {
    CObject* object = Object_Find(objectIndex);
    if (object == nullptr) return true;
    // Instances of it and of its descendants reach its ancestors' lists only through it.
    for (auto* node = object->m_allInstances.First(); node != nullptr; node = node->next)
        for (CObject* ancestor = object->m_parent; ancestor != nullptr; ancestor = ancestor->m_parent)
            ancestor->m_allInstances.RemoveItem(node->item);
    // Its instances keep their object index but no record; so do those held inactive, those
    // changing into it or out of it this phase, and any other.
    Instance_ForgetObjectEverywhere(object);
    if (object->m_parent != nullptr) object->m_parent->m_children.Delete(objectIndex);
    for (const auto& child : object->m_children) child.value->m_parent = nullptr;
    // No other table keeps its events (inherited ones, or collision events extended to others).
    Object_ForEach([objectIndex](CObject* other) {
        if (other->m_objectIndex == objectIndex) return;
        for (uint64_t key : KeysWhere(other->m_events, [objectIndex](const CEvent* e) { return e->m_owner == objectIndex; }))
            other->m_events.Delete(key);
    });
    object->m_parent = nullptr;
    object->m_children.Clear();
    object->ClearInstanceLists();
    // Out of the table now; the record and its events wait for Object_FreeRetired.
    if (ObjectMap::Element* element = g_objects.map->Find(objectIndex)) element->value = nullptr;
    g_objects.map->Delete(objectIndex);
    UpdateDirect(objectIndex);
    Object_NoteEventTablesChanged();
    g_objects.retired.push_back(object);
    return true;
}

void Object_FreeRetired() {
    std::vector<CObject*> retired;
    retired.swap(g_objects.retired);
    for (CObject* object : retired) delete object;
}

CObject* Object_Find(int32_t objectIndex) {
    if (g_objects.map == nullptr || objectIndex < 0) return nullptr;
    if (objectIndex < DIRECT_INDEX_LIMIT) {
        const std::vector<CObject*>& direct = g_objects.direct;
        return static_cast<size_t>(objectIndex) < direct.size() ? direct[static_cast<size_t>(objectIndex)] : nullptr;
    }
    return FindInMap(objectIndex);
}

CEvent* Object_FindEventOf(int32_t objectIndex, int32_t type, int32_t subtype) {
    auto& last = g_objects.lastEvent;
    const uint64_t key = EventKey(type, subtype);
    if (last.found && last.epoch == g_objects.eventTablesEpoch && last.objectIndex == objectIndex && last.key == key)
        return last.event;
    const CObject* object = Object_Find(objectIndex);
    CEvent* event = object != nullptr ? object->FindEvent(type, subtype) : nullptr;
    last.found = true;
    last.epoch = g_objects.eventTablesEpoch;
    last.objectIndex = objectIndex;
    last.key = key;
    last.event = event;
    return event;
}

bool Object_Exists(int32_t objectIndex) { return Object_Find(objectIndex) != nullptr; }

const char* Object_GetName(int32_t objectIndex) {
    const CObject* object = Object_Find(objectIndex);
    return object != nullptr && object->m_name != nullptr ? object->m_name : "<undefined>";
}

int32_t Object_FindByName(const char* name) {
    if (name == nullptr) return -1;
    const void* cursor = nullptr;
    for (CObject* object = Object_First(&cursor); object != nullptr; object = Object_Next(&cursor))
        if (object->m_name != nullptr && std::strcmp(object->m_name, name) == 0) return object->m_objectIndex;
    return -1;
}

CObject* Object_First(const void** cursor) {
    const ObjectMap::Element* element = g_objects.map != nullptr ? g_objects.map->First() : nullptr;
    *cursor = element;
    return element != nullptr ? element->value : nullptr;
}

CObject* Object_Next(const void** cursor) {
    const ObjectMap::Element* element = g_objects.map->Next(static_cast<const ObjectMap::Element*>(*cursor));
    *cursor = element;
    return element != nullptr ? element->value : nullptr;
}

void Object_ClearAllInstanceLists() {
    Object_ForEach([](CObject* object) { object->ClearInstanceLists(); });
}

void Object_AddInstance(CObject* object, CInstance* instance) {
    if (object == nullptr) return;
    object->m_ownInstances.Add(instance);
    for (CObject* record = object; record != nullptr; record = record->m_parent) record->m_allInstances.Add(instance);
}

void Object_RemoveInstance(CObject* object, CInstance* instance) {
    if (object == nullptr) return;
    object->m_ownInstances.RemoveItem(instance);
    for (CObject* record = object; record != nullptr; record = record->m_parent) record->m_allInstances.RemoveItem(instance);
}
