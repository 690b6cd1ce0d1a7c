/*
 * Re-inserts a set's members into a new table and swaps the caller's pointer; other copies of the
 * old pointer become invalid.
 */
#include "script/gc/pointer_set.h"

void PointerSet_Shrink(GCPointerSet** set, int32_t minimumSize) {
    GCPointerSet* old = *set;
    int32_t wanted = static_cast<int32_t>(static_cast<float>(old->Count()) * 1.6666666f);
    // 20 members want 33 places, which rounds up to 64.
    int32_t target = ProbeMap_RoundSize(wanted > minimumSize ? wanted : minimumSize);
    if (target > old->Size()) return;
    auto* rebuilt = new GCPointerSet(target);
    for (auto& entry : *old) rebuilt->Insert(entry.key, entry.value);
    delete old;
    *set = rebuilt;
}
