/*
 * Ties curves, their channels and their points together for the collector and for change tracking.
 * Marking goes down: a curve queues its channels and a channel its points. Changes go up: a
 * changed point makes its channel rebuild its samples, and a curve takes over the newest stamp
 * among its channels.
 */
#include "sequences/curves/anim_curve.h"

#include <algorithm>

#include "script/gc/collector.h"
#include "sequences/curves/anim_curve_properties.h"
#include "sequences/curves/anim_curve_sampling.h"
#include "sequences/sequences_state.h"

CCurvePoint::CCurvePoint() : CSequenceBaseClass(OBJECT_KIND_CURVE_POINT) { CurvePoint_SetupScriptClass(this); }

CAnimCurveChannel::CAnimCurveChannel() : CSequenceBaseClass(OBJECT_KIND_ANIM_CURVE_CHANNEL) {
    AnimCurveChannel_SetupScriptClass(this);
}

bool CAnimCurveChannel::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
    for (CCurvePoint* point : m_points) SequenceObject_QueueMark(point);
    return true;
}

void CAnimCurveChannel::UpdateChangeStamp() {
    const int32_t own = m_changeStamp;
    const bool changed = std::any_of(m_points.begin(), m_points.end(),
                                     [own](CCurvePoint* point) { return point != nullptr && point->IsChangedSince(own); });
    if (changed) AnimCurveChannel_Rebuild(this);
}

CurveSample* CAnimCurveChannel::AddSample() { return &m_samples.emplace_back(CurveSample{0, 0}); }

CAnimCurve::CAnimCurve() : CSequenceBaseClass(OBJECT_KIND_ANIM_CURVE) {
    AnimCurve_SetupScriptClass(this);
    GC_WantDeathNotice(this);
}

bool CAnimCurve::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
    for (CAnimCurveChannel* channel : m_channels) SequenceObject_QueueMark(channel);
    return true;
}

// The old stamp is kept in `own`, so raising m_changeStamp inside the loop doesn't hide later
// channels. From 5, with channels at 7 and 6, the curve ends at 7.
void CAnimCurve::UpdateChangeStamp() {
    const int32_t own = m_changeStamp;
    for (CAnimCurveChannel* channel : m_channels)
        if (channel != nullptr && channel->IsChangedSince(own)) m_changeStamp = std::max(m_changeStamp, channel->m_changeStamp);
}

// For a curve that holds no slot, Unlist returns false and changes nothing.
void CAnimCurve::LeaveSharedTables() { g_Sequences.curves.Unlist(this); }
