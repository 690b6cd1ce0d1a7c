/*
 * Ties a sequence instance to what it uses elsewhere: the objects the collector must mark through
 * it, the voices and emitters of its audio keys and the instances of its object keys. Track states
 * hold ids instead of pointers, so an instance is looked up at each use and may already be gone.
 */
#include "sequences/playback/sequence_instance.h"

#include "audio/audio_emitters.h"
#include "audio/audio_voices.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_commands.h"
#include "script/gc/collector.h"
#include "sequences/sequence.h"
#include "sequences/sequence_script_classes.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/track_eval_node.h"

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

void CSequenceInstance::StopTrackAudio() {
    for (auto& entry : m_audioTrackStates) {
        AudioTrackState* state = entry.value;
        if (state->voice != -1) Audio_StopSound(state->voice);
        if (state->emitter != -1) Audio_FreeEmitter(state->emitter);
        state->voice = -1;
        state->emitter = -1;
    }
    m_audioTrackStates.Clear();
}

void CSequenceInstance::ReleaseInstances() {
    for (auto& entry : m_instanceTrackStates) {
        InstanceTrackState* state = entry.value;
        if (state->instanceId < 0) continue;
        if (CInstance* instance = Instance_FindById(state->instanceId)) {
            instance->m_instanceFlags &= ~INSTANCE_IN_SEQUENCE;
            instance->m_sequenceInstance = nullptr;
            // Only instances the sequence made are destroyed; one bound from outside lives on,
            // unbound.
            if (state->owned) Command_InstanceDestroy(instance);
        }
        // With -1 stored, a second call finds nothing left to release.
        state->instanceId = -1;
    }
}

// The table entries go with the audio, so nothing is stopped twice.
void CSequenceInstance::LeaveSharedTables() { StopTrackAudio(); }
