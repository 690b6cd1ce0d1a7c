#pragma once

#include <cstdint>

#include "foundation/containers/key_hash.h"
#include "foundation/containers/probe_hash_map.h"
#include "script/values/value.h"

// An object's members by member id. Entries point at pooled value slots, so a slot keeps its
// address while the map grows. Created on first use with 8 entries; its slot order is the member
// order that struct text and JSON show.
using PropertyMap = CProbeHashMap<int32_t, RValue*, IntKeyTraits>;
constexpr int32_t PROPERTY_MAP_INITIAL_SIZE = 8;
