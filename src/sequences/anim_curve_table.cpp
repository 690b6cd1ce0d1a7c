/*
 * Keeps the animation curves in a slot table, where a curve's slot number is its id and a null
 * slot is free for reuse. A listed curve is also registered as a global root of the collector;
 * leaving the table drops that root and deletes nothing here. The free functions at the end look
 * curves up in the shared table of g_Sequences.
 */
#include "sequences/anim_curve_table.h"

#include <algorithm>
#include <cstring>

#include "script/gc/object_container.h"
#include "sequences/anim_curve.h"
#include "sequences/sequences_state.h"

// The lowest free slot wins, so the ids of removed curves come back. The table doubles only when
// no slot is free: 4 full slots become 8 and the new curve gets id 4.
CAnimCurve* CAnimCurveManager::CreateCurve() {
    auto* curve = new CAnimCurve();
    if (curveCount == Capacity()) curves.resize(curves.empty() ? 1 : curves.size() * 2, nullptr);
    auto free = std::find(curves.begin(), curves.end(), nullptr);
    if (free == curves.end()) {
        // Unreachable while the count is right: the new curve goes as it came.
        delete curve;
        return nullptr;
    }
    *free = curve;
    curve->m_id = static_cast<int32_t>(free - curves.begin());
    ++curveCount;
    GC_AddGlobalRoot(curve);
    return curve;
}

bool CAnimCurveManager::Unlist(CAnimCurve* curve) {
    auto slot = std::find(curves.begin(), curves.end(), curve);
    // The null test matters because a search for null would match a free slot and lower the count.
    if (curve == nullptr || slot == curves.end()) return false;
    *slot = nullptr;
    --curveCount;
    GC_RemoveGlobalRoot(curve);
    return true;
}

void CAnimCurveManager::DestroyCurve(CAnimCurve* curve) { Unlist(curve); }

CAnimCurve* CAnimCurveManager::GetCurve(int32_t index) const {
    return index >= 0 && index < Capacity() ? curves[static_cast<size_t>(index)] : nullptr;
}

bool CAnimCurveManager::Contains(const CAnimCurve* curve) const {
    return curve != nullptr && std::find(curves.begin(), curves.end(), curve) != curves.end();
}

void CAnimCurveManager::Clear() {
    for (CAnimCurve* curve : curves)
        if (curve != nullptr) GC_RemoveGlobalRoot(curve);
    curves.clear();
    curves.shrink_to_fit();
    curveCount = 0;
}

bool AnimCurve_Exists(int32_t index) { return g_Sequences.curves.GetCurve(index) != nullptr; }

const char* AnimCurve_GetName(int32_t index) {
    const CAnimCurve* curve = g_Sequences.curves.GetCurve(index);
    return curve != nullptr && curve->m_name ? curve->m_name->c_str() : nullptr;
}

int32_t AnimCurve_Find(const char* name) {
    if (name == nullptr) return -1;
    const std::vector<CAnimCurve*>& curves = g_Sequences.curves.curves;
    for (size_t i = 0; i < curves.size(); ++i)
        if (curves[i] != nullptr && curves[i]->m_name && std::strcmp(curves[i]->m_name->c_str(), name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}
