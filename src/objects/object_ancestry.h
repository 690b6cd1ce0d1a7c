#pragma once

#include <cstdint>

// The parent relation as scripts ask about it and change it at run time.

// Whether `ancestor` stands up the object's parent chain: from the object's parent index upwards,
// true as soon as a parent index equals `ancestor` (so a chain that ends in -1 matches -1), false
// as soon as a parent index has no object. False for an index without an object.
bool Object_IsAncestor(int32_t objectIndex, int32_t ancestor);

// Gives the object a new parent (negative: none), its instances and its descendants' moving
// between the ancestors' lists (Object_SetParent), then rebuilds the per-event object lists. An
// object without a record, or the object itself as its parent, changes nothing. Refused, with the
// object's parent and events as they were: a parent that descends from the object ("Creating a
// cycle in the parent relation.") and an index without an object ("Setting a non-existing
// parent."). Answers the refusal's text, or null.
const char* Object_ChangeParent(int32_t objectIndex, int32_t parentIndex);
