/*
 * Raises a real-key keyframe's change stamp to the newest among its keys' changed curves.
 */
#include "sequences/keyframe_store.h"

#include "sequences/anim_curve.h"
#include "sequences/sequences_state.h"

template <>
void Keyframe_RefreshFromKeys<CRealTrackKey>(CSequenceBaseClass* keyframe,
                                             const std::map<int32_t, CRealTrackKey*>& channels) {
    // Each curve is tested against the stamp at entry, since the loop raises the member as it
    // goes.
    const int32_t own = keyframe->m_changeStamp;
    for (const auto& [channel, key] : channels) {
        if (key == nullptr) continue;
        CAnimCurve* curve = g_Sequences.curves.GetCurve(key->m_curve);
        if (curve != nullptr && curve->IsChangedSince(own))
            keyframe->m_changeStamp = std::max(keyframe->m_changeStamp, curve->m_changeStamp);
    }
}
