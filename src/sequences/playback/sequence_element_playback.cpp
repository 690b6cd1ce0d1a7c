/*
 * Fills the table of hooks through which rooms and objects drive playing sequences: making an
 * instance for a layer element, releasing it, running events and carrying out operations on its
 * head, speed and pause state. Instances are named by table index, so a hook that takes an index
 * looks its instance up anew and copes with one that has gone. A new instance is seeded from the
 * element; later operations don't write back to it.
 */
#include "sequences/playback/sequence_element_playback.h"

#include "sequences/drawing/sequence_draw.h"

#include <algorithm>

#include "objects/objects_hooks.h"
#include "rooms/layers/layer.h"
#include "script/builtins/argument_readers.h"
#include "script/gc/collector.h"
#include "script/values/value.h"
#include "sequences/builtins_sequence.h"
#include "sequences/drawing/sequence_draw.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"

namespace {

CSequenceManager& Manager() { return g_Sequences.sequences; }

// Returns the new instance's id, or -1 when none could be made. The element's speed scale is taken
// over only when the sequence exists.
int32_t CreateInstance(const CLayerSequenceElement* element) {
    CSequenceInstance* instance = Manager().CreateInstance();
    if (instance == nullptr) return -1;
    instance->m_sequence = element->m_sequenceIndex;
    instance->m_headPosition = element->m_headPosition;
    instance->m_elementID = element->m_id;
    if (CSequence* sequence = Manager().GetSequence(element->m_sequenceIndex)) {
        // The instance keeps its sequence as an index, not a pointer, so the collector is told of
        // the link here.
        GC_WriteBarrier(instance, sequence);
        instance->m_speedScale = element->m_speedScale;
    }
    return instance->m_id;
}

void ReleaseInstance(int32_t index) {
    CSequenceInstance* instance = Manager().GetInstance(index);
    if (instance == nullptr) return;
    // The event runs while the instance is still in its table, so the script can use it.
    Manager().RunInstanceEvent(instance, 12, 0);
    // The clean-up may have let the instance go already.
    if (Manager().GetInstance(index) == instance) Manager().DestroyInstance(instance);
}

void RunInstanceEvent(int32_t index, int32_t type, int32_t subtype) {
    Manager().RunInstanceEvent(Manager().GetInstance(index), type, subtype);
}

void RunRoomEvent(CRoom* room, int32_t type, int32_t subtype) { Manager().RunRoomEvent(room, type, subtype); }

int32_t SequenceArgument(const RValue* argument) {
    const CSequence* sequence = GetSequenceArgument(argument, 0);
    return sequence != nullptr ? sequence->m_id : -1;
}

bool Operate(int32_t index, int32_t op, const RValue* argument, RValue* result) {
    CSequenceInstance* instance = Manager().GetInstance(index);
    if (instance == nullptr) return false;
    CSequence* sequence = Manager().GetSequence(instance->m_sequence);
    switch (op) {
    case SEQUENCE_OP_HEADPOS: {
        float head = ArgGetFloat(argument, 0);
        // The negated tests send NaN to 0 as well. With length 60, a head of -5 becomes 0 and one
        // of 75 becomes 60.
        if (!(head > 0.0f)) head = 0.0f;
        if (sequence != nullptr && !(head < sequence->m_length)) head = sequence->m_length;
        instance->m_headPosition = instance->m_previousHeadPosition = head;
        return true;
    }
    case SEQUENCE_OP_HEADDIR: {
        const float direction = ArgGetFloat(argument, 0);
        // Only the sign counts: 2.5 gives 1, -0.1 gives -1, and 0 leaves the direction as it was.
        if (direction > 0.0f) instance->m_headDirection = 1.0f;
        if (direction < 0.0f) instance->m_headDirection = -1.0f;
        return true;
    }
    case SEQUENCE_OP_SPEEDSCALE:
        instance->m_speedScale = ArgGetFloat(argument, 0);
        return true;
    case SEQUENCE_OP_PAUSE:
        instance->Pause();
        return true;
    case SEQUENCE_OP_PLAY:
        instance->Play();
        // A finished sequence starts over, paused or not: from 0 going forward, from length - 1
        // going backward, so from 59 for a length of 60.
        if (instance->m_finished) {
            if (instance->m_headDirection < 0.0f) {
                if (sequence != nullptr)
                    instance->m_headPosition = instance->m_previousHeadPosition = sequence->m_length - 1.0f;
            } else {
                instance->m_headPosition = instance->m_previousHeadPosition = 0.0f;
            }
            instance->m_finished = false;
        }
        return true;
    case SEQUENCE_OP_GET_HEADPOS: RValue_SetReal(result, instance->m_headPosition); return true;
    case SEQUENCE_OP_GET_HEADDIR: RValue_SetReal(result, instance->m_headDirection); return true;
    case SEQUENCE_OP_GET_SPEEDSCALE: RValue_SetReal(result, instance->m_speedScale); return true;
    case SEQUENCE_OP_GET_LENGTH:
        // With the sequence gone the result stays untouched, yet the operation counts as handled.
        if (sequence != nullptr) RValue_SetReal(result, sequence->m_length);
        return true;
    case SEQUENCE_OP_IS_PAUSED: RValue_SetReal(result, instance->m_paused ? 1 : 0); return true;
    case SEQUENCE_OP_IS_FINISHED: RValue_SetReal(result, instance->m_finished ? 1 : 0); return true;
    case SEQUENCE_OP_GET_INSTANCE: RValue_SetObject(result, instance); return true;
    case SEQUENCE_OP_GET_SEQUENCE:
        if (sequence != nullptr) RValue_SetObject(result, sequence);
        return true;
    default: return false;
    }
}

// Filled by position, so the order must follow the members of `SequencePlayback`.
constexpr SequencePlayback kPlayback = {CreateInstance,   ReleaseInstance, RunInstanceEvent, RunRoomEvent,
                                        SequenceArgument, Operate,         Room_DrawSequence};

} // namespace

const SequencePlayback* Sequence_PlaybackHooks() { return &kPlayback; }
