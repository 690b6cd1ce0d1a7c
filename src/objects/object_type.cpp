#include "objects/object_type.h"

#include <cstdio>

#include "foundation/hash_map.h"
#include "foundation/memory_manager.h"
#include "foundation/string_duplicate.h"

namespace {

using ObjectTable = CHashMap<int32_t, CObject*>;

ObjectTable* g_table = nullptr;
int32_t g_count = 0;

void DeleteObject(CObject** object) { delete *object; }

void RemoveFrom(SLinkedList<CInstance*>& list, CInstance* instance) {
    if (auto* node = list.Find(instance)) list.Remove(node);
}

} // namespace

CObject::CObject(int32_t objectIndex)
    : m_name(nullptr), m_parent(nullptr), m_flags(OBJECT_TYPE_VISIBLE | OBJECT_TYPE_ALWAYS), m_spriteIndex(-1),
      m_depth(0), m_parentIndex(-1), m_maskIndex(-1), m_objectIndex(objectIndex) {}

CObject::~CObject() { MemoryManager_Free(m_name); }

void CObject::SetName(const char* name) {
    MemoryManager_Free(m_name);
    m_name = name != nullptr && name[0] != '\0' ? String_Duplicate(name) : nullptr;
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

void Object_InitTable() {
    Object_FreeAll();
    g_table = new ObjectTable(512, DeleteObject);
    g_count = 0;
}

void Object_FreeAll() {
    delete g_table;
    g_table = nullptr;
    g_count = 0;
}

int32_t Object_Count() { return g_count; }

int32_t Object_Add() {
    if (g_table == nullptr) Object_InitTable();
    const int32_t index = g_count++;
    auto* object = new CObject(index);
    char name[48];
    std::snprintf(name, sizeof name, "__CVInternalObject__%d", index);
    object->SetName(name);
    g_table->Insert(index, object);
    return index;
}

bool Object_Delete(int32_t objectIndex) {
    if (g_table != nullptr) g_table->Delete(objectIndex);
    return true;
}

CObject* Object_Find(int32_t objectIndex) {
    if (g_table == nullptr || objectIndex < 0) return nullptr;
    ObjectTable::Element* element = g_table->Find(objectIndex);
    return element != nullptr ? element->value : nullptr;
}

bool Object_Exists(int32_t objectIndex) { return Object_Find(objectIndex) != nullptr; }

const char* Object_GetName(int32_t objectIndex) {
    const CObject* object = Object_Find(objectIndex);
    return object != nullptr && object->m_name != nullptr ? object->m_name : "<undefined>";
}

void Object_AddInstance(CObject* object, CInstance* instance) {
    if (object == nullptr) return;
    object->m_ownInstances.Add(instance);
    for (CObject* record = object; record != nullptr; record = record->m_parent) record->m_allInstances.Add(instance);
}

void Object_RemoveInstance(CObject* object, CInstance* instance) {
    if (object == nullptr) return;
    RemoveFrom(object->m_ownInstances, instance);
    for (CObject* record = object; record != nullptr; record = record->m_parent) RemoveFrom(record->m_allInstances, instance);
}
