/*
 * Answers ancestry questions by following parent indexes through the object table, and changes a
 * parent by screening the request, leaving the relinking to Object_SetParent and then rebuilding
 * the event lists. Refusals come back as text, while null covers both success and a request that
 * changes nothing.
 */
#include "objects/object_ancestry.h"

#include "objects/events/object_event_lists.h"
#include "objects/object_preparation.h"
#include "objects/object_type.h"

bool Object_IsAncestor(int32_t objectIndex, int32_t ancestor) {
    const CObject* object = Object_Find(objectIndex);
    if (object == nullptr) return false;
    // Every change of parent refuses a cycle; the count bounds the walk all the same.
    int32_t steps = Object_Count() + 1;
    for (int32_t parent = object->m_parentIndex; steps-- > 0;) {
        if (parent == ancestor) return true;
        const CObject* record = Object_Find(parent);
        if (record == nullptr) return false;
        parent = record->m_parentIndex;
    }
    return false;
}

const char* Object_ChangeParent(int32_t objectIndex, int32_t parentIndex) {
    CObject* object = Object_Find(objectIndex);
    if (object == nullptr || objectIndex == parentIndex) return nullptr;
    if (parentIndex >= 0) {
        const CObject* parent = Object_Find(parentIndex);
        if (parent == nullptr) return "Setting a non-existing parent.";
        if (parent->HasAncestor(objectIndex)) return "Creating a cycle in the parent relation.";
    }
    // Any negative index is stored as -1, so -5 also means no parent.
    if (!Object_SetParent(object, parentIndex < 0 ? -1 : parentIndex)) return "Creating a cycle in the parent relation.";
    // The object and its descendants may have gained or lost inherited events.
    Object_BuildEventLists();
    return nullptr;
}
