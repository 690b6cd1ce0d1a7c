/*
 * Gives keys their script class and, during marking, queues the curves and sequences they refer
 * to, so that a key in use keeps them alive.
 */
#include "sequences/tracks/track_keys.h"

#include "sequences/curves/anim_curve.h"
#include "sequences/sequence.h"
#include "sequences/sequence_script_classes.h"
#include "sequences/sequences_state.h"

// KeyClass() already answers with the real class here, because CTrackKeyOf's constructor makes the
// call; from CTrackKeyBase's it would give -1.
void CTrackKeyBase::InitScriptInterface() { SequenceClass_Setup(this, SequenceClass_OfKey(KeyClass())); }

template <int32_t Class>
bool CCurveTrackKey<Class>::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
    // Both curves are queued, whichever one m_curveEmbedded selects.
    SequenceObject_QueueMark(g_Sequences.curves.GetCurve(m_curve));
    SequenceObject_QueueMark(m_embeddedCurve);
    return true;
}

template <int32_t Class>
CAnimCurve* CCurveTrackKey<Class>::Curve() const {
    return m_curveEmbedded != 0 ? m_embeddedCurve : g_Sequences.curves.GetCurve(m_curve);
}

// The template bodies are in this .cpp, so each Class used needs its instantiation here to link.
template class CCurveTrackKey<TRACK_KEY_REAL>;
template class CCurveTrackKey<TRACK_KEY_COLOUR>;

bool CSequenceTrackKey::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
    SequenceObject_QueueMark(g_Sequences.sequences.GetSequence(m_sequence));
    return true;
}

CMomentEventKey::CMomentEventKey() { SetMemberReal("event", -1, 0); }
