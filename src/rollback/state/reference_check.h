#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "script/values/value.h"

class CInstance;
class CVObjectBase;

// The check, before a rollback game runs in a room, that persistent managed instances refer only to
// instances the saved state can hold: each instance ref held in their variables, or in the structs
// and arrays those reach, to an id that is not a live managed instance of the room is reported on
// the output console. Shared and cyclic structures are walked once; instances inside structs are
// not followed. It only warns.
struct ReferenceCheck {
    std::unordered_set<const void*> visited;
    std::unordered_set<int32_t> instanceIds;
};

ReferenceCheck ReferenceCheck_Init(const std::vector<CInstance*>& instances);
void ReferenceCheck_WalkInstance(ReferenceCheck& check, CInstance* instance);
void ReferenceCheck_WalkMembers(ReferenceCheck& check, const CVObjectBase* object);

// The check over the current room: built from the instances a state holds
// (`Rollback_SavedInstances`), walking the persistent ones.
void Rollback_CheckStateReferences();
