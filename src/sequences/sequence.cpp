/*
 * Builds a sequence with its two event stores and placeholder event members, and tells the
 * collector which children it keeps alive. Tracks and event method names are added afterwards, as
 * a sequence record is read.
 */
#include "sequences/sequence.h"

#include "script/gc/collector.h"
#include "sequences/sequence_script_classes.h"
#include "sequences/tracks/sequence_track.h"

const char* const SequenceEventMethodNames[SEQUENCE_EVENT_METHOD_COUNT] = {
    "event_create",     "event_destroy",    "event_clean_up",     "event_step",
    "event_step_begin", "event_step_end",   "event_async_system", "event_broadcast_message",
};

CSequence::CSequence() : CSequenceBaseClass(OBJECT_KIND_SEQUENCE) {
    SequenceClass_Setup(this, SEQUENCE_CLASS_SEQUENCE);
    // The base constructor has already entered this object with the collector, so each store
    // attached from here on is reported through the write barrier.
    m_messageEventKeyframes = new CKeyFrameStore<CMessageEventKey>();
    GC_WriteBarrier(this, m_messageEventKeyframes);
    m_momentKeyframes = new CKeyFrameStore<CMomentEventKey>();
    GC_WriteBarrier(this, m_momentKeyframes);
    for (const char* name : SequenceEventMethodNames) SetMemberReal(name, -1, 0);
}

// When the base answers false, marking stops here and no child is queued.
bool CSequence::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
    SequenceObject_QueueMark(m_messageEventKeyframes);
    SequenceObject_QueueMark(m_momentKeyframes);
    // Each track queues the one after it.
    SequenceObject_QueueMark(m_firstTrack);
    return true;
}

void CSequence::AddTrack(CSequenceBaseTrack* track) { TrackList_AddAtHead(this, &m_firstTrack, &m_lastTrack, track); }

void CSequence::AddEventMethod(int32_t eventIndex, const char* functionName) {
    if (eventIndex == -1 || functionName == nullptr) return;
    m_eventMethodNames.emplace_back(eventIndex, functionName);
}
