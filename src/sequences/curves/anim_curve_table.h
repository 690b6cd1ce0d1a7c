#pragma once

#include <cstdint>
#include <vector>

class CAnimCurve;

// The curve table: a curve's index is its slot, and scripts and other subsystems name curves by
// it. Slots are reused lowest-first, the slot array only grows (doubling from 1), and every listed
// curve is a root of the collector until it leaves the table.
struct CAnimCurveManager {
    std::vector<CAnimCurve*> curves; // one entry per slot (the capacity); null is free
    int32_t curveCount = 0;

    // A new empty curve in the first free slot; null only when no slot could be found.
    CAnimCurve* CreateCurve();
    // Takes the curve out of its slot and hands it to the collector; nothing for a curve no slot
    // holds (the count keeps equal to the occupied slots).
    void DestroyCurve(CAnimCurve* curve);
    // Null below 0, at or above the capacity, or for a free slot.
    CAnimCurve* GetCurve(int32_t index) const;
    bool Contains(const CAnimCurve* curve) const;
    // Every curve handed to the collector; the slot array freed.
    void Clear();
    // Empties the curve's slot when it holds it (lowering the count, leaving the root set); true
    // when it did.
    bool Unlist(CAnimCurve* curve);
    int32_t Capacity() const { return static_cast<int32_t>(curves.size()); }
};

// Lookups by index and name (asset kind 12).
bool AnimCurve_Exists(int32_t index);
// The name, or null for no curve or an unnamed one.
const char* AnimCurve_GetName(int32_t index);
// The lowest slot whose curve's name equals the text byte for byte; -1 when none.
int32_t AnimCurve_Find(const char* name);
