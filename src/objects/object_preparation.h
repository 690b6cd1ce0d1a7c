#pragma once

#include <cstdint>

class CObject;

// Once the OBJT chunk is read, every object is linked to its parent (a parent index from 0 to
// 99999 with a record), inherits the events of its ancestors that it lacks, and its collision
// events are extended to the descendants of the objects they name. A parent cycle is damage:
// reported, every object left unlinked, and false.
bool Object_LinkAndInherit();

// The start-up's preparation step: announces the object count.
bool Object_Prepare();

// A new parent for an object (-1: none). Refused (false, nothing changed) when the object would
// become its own ancestor. Its instances and its descendants' leave the old ancestors' lists and
// join the new ones'; the object and its descendants inherit anew from their new ancestors.
bool Object_SetParent(CObject* object, int32_t parentIndex);
