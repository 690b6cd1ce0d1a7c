#pragma once

#include <cstdint>
#include <vector>

#include "objects/object_type.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"

// What the instance walks and lists hold, in their order, for comparing in one expectation.
std::vector<CVObjectBase*> IteratedInstances(int32_t target, CVObjectBase* self = nullptr, CVObjectBase* other = nullptr,
                                             bool includeInactive = false);
std::vector<CInstance*> ListedInstances(const InstanceList& list);
std::vector<CInstance*> RoomInstances(const RoomInstanceList& list);
