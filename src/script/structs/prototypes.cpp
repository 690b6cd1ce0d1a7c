/*
 * Holds the shared prototype record and resets it, along with the prototype pointers that native
 * classes registered.
 */
#include "script/structs/prototypes.h"

PrototypeRecord g_Prototypes;

void Prototypes_RememberNativeClassSlot(CVObjectBase** slot) {
    PrototypeRecord& record = g_Prototypes;
    for (int32_t i = 0; i < record.nativeClassSlotCount; ++i)
        if (record.nativeClassSlots[i] == slot) return;
    if (record.nativeClassSlotCount < PrototypeRecord::kNativeClassSlots)
        record.nativeClassSlots[record.nativeClassSlotCount++] = slot;
}

void Prototypes_Forget() {
    // Must run before the reset below, which empties the list of slots.
    for (int32_t i = 0; i < g_Prototypes.nativeClassSlotCount; ++i) *g_Prototypes.nativeClassSlots[i] = nullptr;
    g_Prototypes = PrototypeRecord{};
}
