/*
 * Lets the collector reach what a sequence instance uses, and undoes the instance's hold on
 * outside objects. The sequence and the room instances are kept by number, so marking looks each
 * one up again, while the active tracks are reached by pointer. Giving up the shared tables
 * amounts to dropping the audio track states.
 */
#include "sequences/sequence_instance.h"

#include "objects/instance.h"
#include "objects/instance_commands.h"
#include "script/gc/collector.h"
#include "sequences/sequence_script_classes.h"
#include "sequences/sequences_state.h"
#include "sequences/track_eval_node.h"

CSequenceInstance::CSequenceInstance() : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_INSTANCE) {
    SequenceClass_Setup(this, SEQUENCE_CLASS_INSTANCE);
    GC_WantDeathNotice(this);
}

bool CSequenceInstance::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
    SequenceObject_QueueMark(g_Sequences.sequences.GetSequence(m_sequence));
    SequenceObject_QueueMark(m_activeTracks);
    for (const auto& entry : m_instanceTrackStates)
        SequenceObject_QueueMark(Instance_FindById(entry.value->instanceId));
    return true;
}

// The voices and emitters are the audio engine's: its calls join here when the audio keys play.
// Until then no state holds a voice, and only the states themselves go.
void CSequenceInstance::StopTrackAudio() {
    for (auto& entry : m_audioTrackStates) {
        entry.value->voice = -1;
        entry.value->emitter = -1;
    }
    m_audioTrackStates.Clear();
}

void CSequenceInstance::ReleaseInstances() {
    // The flag and back pointer are cleared before a possible destroy, and only instances this
    // sequence instance owns are destroyed. Each state stays in the table with id -1, so a second
    // call skips it.
    for (auto& entry : m_instanceTrackStates) {
        InstanceTrackState* state = entry.value;
        if (state->instanceId < 0) continue;
        if (CInstance* instance = Instance_FindById(state->instanceId)) {
            instance->m_instanceFlags &= ~INSTANCE_IN_SEQUENCE;
            instance->m_sequenceInstance = nullptr;
            if (state->owned) Command_InstanceDestroy(instance);
        }
        state->instanceId = -1;
    }
}

void CSequenceInstance::LeaveSharedTables() { StopTrackAudio(); }
