#pragma once

#include <cstdint>

#include "foundation/containers/probe_hash_map.h"

class CVObjectBase;

// A set of objects by address: the members of object containers and, with collections, the
// generations' remembered sets. Key = value = the address; the hash spreads the address's bits
// above the 64-byte granule.
struct PointerSetKeyTraits {
    static uint32_t Hash(int64_t key) { return static_cast<uint32_t>(key >> 6) * 7u + 1u; }
    static bool Equals(int64_t a, int64_t b) { return a == b; }
};
using GCPointerSet = CProbeHashMap<int64_t, CVObjectBase*, PointerSetKeyTraits>;

inline int64_t PointerSet_Key(const CVObjectBase* object) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(object)); }
inline void PointerSet_Add(GCPointerSet* set, CVObjectBase* object) { set->Insert(PointerSet_Key(object), object); }
inline bool PointerSet_Remove(GCPointerSet* set, CVObjectBase* object) { return set->Delete(PointerSet_Key(object)); }
inline bool PointerSet_Contains(const GCPointerSet* set, const CVObjectBase* object) {
    return set->Find(PointerSet_Key(object)) != nullptr;
}

// Rebuilds the set smaller when its load allows: target = the smallest power of two at or above
// both `minimumSize` and count x 1.6666666; rebuilt only when that is not larger than the size.
// The caller decides when to try (the root container below a quarter load).
void PointerSet_Shrink(GCPointerSet** set, int32_t minimumSize);
