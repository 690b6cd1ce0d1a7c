#pragma once

#include <cstdint>

#include "foundation/linked_list.h"

class CInstance;

// Object flags.
constexpr uint32_t OBJECT_TYPE_SOLID = 0x1;
constexpr uint32_t OBJECT_TYPE_VISIBLE = 0x2;
constexpr uint32_t OBJECT_TYPE_PERSISTENT = 0x4;
constexpr uint32_t OBJECT_TYPE_ALWAYS = 0x10; // set by the constructor and never cleared
constexpr uint32_t OBJECT_TYPE_MANAGED = 0x80; // instances carry the managed flag

// An object type: the template instances are made from. Every object lives in the object table
// under its object index. The record keeps the instances of the object itself and, in a second
// list, those of the object and of every descendant, each in the order they joined, so that code
// naming an object reaches its descendants' instances without walking the hierarchy.
class CObject {
public:
    // No name, no parent, visible, sprite, mask and parent index -1, depth 0, empty lists.
    explicit CObject(int32_t objectIndex);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // Replaces the name with a copy; an empty or null text leaves no name.
    void SetName(const char* name);
    // Whether an object up the parent chain (through the table's parent indexes, the object itself
    // not counting) has that index.
    bool HasAncestor(int32_t objectIndex) const;

    char* m_name;
    CObject* m_parent; // null without a parent
    SLinkedList<CInstance*> m_ownInstances;
    SLinkedList<CInstance*> m_allInstances; // the object's and its descendants'
    uint32_t m_flags;
    int32_t m_spriteIndex;
    int32_t m_depth;
    int32_t m_parentIndex;
    int32_t m_maskIndex;
    int32_t m_objectIndex;
};

// The object table: 512 buckets keyed by object index.
void Object_InitTable();
// Deletes every object and the table.
void Object_FreeAll();
// One more than the highest index handed out.
int32_t Object_Count();
// A new empty object with index = the object count, named "__CVInternalObject__" and the index.
int32_t Object_Add();
// Removes the index from the table and deletes its record; the object count stays.
bool Object_Delete(int32_t objectIndex);
// The record, or null for an index without one.
CObject* Object_Find(int32_t objectIndex);
bool Object_Exists(int32_t objectIndex);
// The name, or "<undefined>".
const char* Object_GetName(int32_t objectIndex);

// The instance joins the object's own list and the all-instances lists of the object and of each
// ancestor; removal leaves them again (a list that does not hold it is left alone).
void Object_AddInstance(CObject* object, CInstance* instance);
void Object_RemoveInstance(CObject* object, CInstance* instance);
