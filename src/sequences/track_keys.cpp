/*
 * Marks the curves a real key refers to for the collector, and picks by one flag the curve its
 * value follows.
 */
#include "sequences/track_keys.h"

#include "sequences/anim_curve.h"
#include "sequences/sequences_state.h"

CRealTrackKey::CRealTrackKey() { m_className = "SequenceRealKeyframeData"; }

bool CRealTrackKey::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
    SequenceObject_QueueMark(g_Sequences.curves.GetCurve(m_curve));
    SequenceObject_QueueMark(m_embeddedCurve);
    return true;
}

CAnimCurve* CRealTrackKey::Curve() const {
    // With the flag set, a null embedded curve gives null and the table is not tried.
    return m_curveEmbedded != 0 ? m_embeddedCurve : g_Sequences.curves.GetCurve(m_curve);
}
