/*
 * Keeps the curves in numbered slots and answers lookups by index and name. The slot array and its
 * count are passed together to the shared slot helpers, which change both, and the free functions
 * query the one table in g_Sequences.
 */
#include "sequences/curves/anim_curve_table.h"

#include <algorithm>

#include "sequences/curves/anim_curve.h"
#include "sequences/playback/slot_table.h"
#include "sequences/sequences_state.h"

CAnimCurve* CAnimCurveManager::CreateCurve() { return SlotTable_Create(&curves, &curveCount); }

bool CAnimCurveManager::Unlist(CAnimCurve* curve) { return SlotTable_Unlist(&curves, &curveCount, curve); }

void CAnimCurveManager::DestroyCurve(CAnimCurve* curve) { Unlist(curve); }

CAnimCurve* CAnimCurveManager::GetCurve(int32_t index) const { return SlotTable_Get(curves, index); }

// Free slots hold null, so without the first test a null curve would be found in any of them.
bool CAnimCurveManager::Contains(const CAnimCurve* curve) const {
    return curve != nullptr && std::find(curves.begin(), curves.end(), curve) != curves.end();
}

void CAnimCurveManager::Clear() { SlotTable_Clear(&curves, &curveCount); }

bool AnimCurve_Exists(int32_t index) { return g_Sequences.curves.GetCurve(index) != nullptr; }

const char* AnimCurve_GetName(int32_t index) {
    const CAnimCurve* curve = g_Sequences.curves.GetCurve(index);
    // The text belongs to the curve, so the pointer must not be kept past a rename or the curve's
    // end.
    return curve != nullptr && curve->m_name ? curve->m_name->c_str() : nullptr;
}

int32_t AnimCurve_Find(const char* name) { return SlotTable_FindName(g_Sequences.curves.curves, name); }
