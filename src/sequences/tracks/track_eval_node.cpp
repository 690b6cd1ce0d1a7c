/*
 * Sets up an evaluation node under its parent and reports the track, sequence and neighbouring
 * nodes it points to when the collector marks it.
 */
#include "sequences/tracks/track_eval_node.h"

#include "script/gc/collector.h"
#include "sequences/sequence.h"
#include "sequences/sequence_script_classes.h"
#include "sequences/tracks/sequence_track.h"

TrackEvalNode::TrackEvalNode(TrackEvalNode* parent) : CSequenceBaseClass(OBJECT_KIND_TRACK_EVAL_NODE), m_parent(parent) {
    SequenceClass_Setup(this, SEQUENCE_CLASS_EVAL_NODE);
    if (parent != nullptr) GC_WriteBarrier(this, parent);
}

bool TrackEvalNode::Mark(uint32_t* bitmap, int32_t bitCount) {
    // When the base class declines the mark, nothing is queued and the refusal goes back to the
    // caller.
    if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
    SequenceObject_QueueMark(m_track);
    SequenceObject_QueueMark(m_sequence);
    SequenceObject_QueueMark(m_nextSibling);
    SequenceObject_QueueMark(m_parent);
    SequenceObject_QueueMark(m_firstChild);
    return true;
}
