/*
 * Steps the sequence elements of a room at each update: the head advances and wraps, the tracks
 * are evaluated there, and crossed keys are collected, to be delivered once all elements have
 * moved. Before its first step an instance has its emitters and objects prepared by a walk over
 * its tracks. During walks and evaluation the sequence stack spells the path to the current key,
 * and each per-track state is filed under that path, so pushes and pops must balance on every way
 * out. Pause and Play act on the same states.
 */
#include "sequences/playback/sequence_playback.h"

#include <cstring>

#include "assets/sprites/sprite_table.h"
#include "audio/audio_emitters.h"
#include "audio/audio_voices.h"
#include "foundation/matrix.h"
#include "foundation/run/frame_timer.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_commands.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/gc/collector.h"
#include "sequences/playback/sequence_events.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/playback/sequence_stack.h"
#include "sequences/sequence.h"
#include "sequences/sequence_head.h"
#include "sequences/sequence_table.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/track_eval_node.h"
#include "sequences/tracks/track_evaluation.h"
#include "sequences/tracks/typed_store.h"

namespace {

// Calls `visit(key)` for every key of the class the track list reaches, with the key's place on the
// sequence stack: its tracks, keyframe and key, through clip masks, sub-tracks and the sequences
// that sequence keys nest.
template <typename Key, typename Visit>
void WalkKeys(CSequenceBaseTrack* first, int32_t type, Visit& visit) {
    for (CSequenceBaseTrack* track = first; track != nullptr; track = track->m_next) {
        // A sequence that nests itself ends here instead of without end.
        if (SequenceStack_Count() >= kSequenceStackLimit) return;
        // Stays pushed until the sub-tracks are walked, so their keys have this track in their
        // path.
        SequenceStack_Push(track);
        if (track->m_type == type) {
            if (CKeyFrameStore<Key>* store = Track_GetTypedStore<Key>(track))
                for (Keyframe<Key>* keyframe : store->m_keyframes) {
                    SequenceStack_Push(keyframe);
                    for (const auto& [channel, key] : keyframe->m_channels) {
                        if (!Key_IsOfClass(key)) continue;
                        SequenceStack_Push(key);
                        visit(key);
                        SequenceStack_Pop();
                    }
                    SequenceStack_Pop();
                }
        } else if (track->m_type == TRACK_TYPE_CLIP_MASK) {
            auto* clipMask = static_cast<CSequenceClipMaskTrack*>(track);
            WalkKeys<Key>(clipMask->m_mask, type, visit);
            WalkKeys<Key>(clipMask->m_subject, type, visit);
        } else if (track->m_type == TRACK_TYPE_SEQUENCE) {
            if (CKeyFrameStore<CSequenceTrackKey>* store = Track_GetTypedStore<CSequenceTrackKey>(track))
                for (Keyframe<CSequenceTrackKey>* keyframe : store->m_keyframes) {
                    SequenceStack_Push(keyframe);
                    for (const auto& [channel, key] : keyframe->m_channels) {
                        if (!Key_IsOfClass(key) || key->m_sequence == -1) continue;
                        SequenceStack_Push(key);
                        if (CSequence* nested = g_Sequences.sequences.GetSequence(key->m_sequence)) {
                            // The nested sequence is part of the path: a key inside it is reached
                            // by sequence, track, keyframe, key, nested sequence, track, keyframe,
                            // key. Two keys that nest the same sequence therefore get separate
                            // states for its tracks.
                            SequenceStack_Push(nested);
                            WalkKeys<Key>(nested->m_firstTrack, type, visit);
                            SequenceStack_Pop();
                        }
                        SequenceStack_Pop();
                    }
                    SequenceStack_Pop();
                }
        }
        WalkKeys<Key>(track->m_firstSubTrack, type, visit);
        SequenceStack_Pop();
    }
}

// Starts the object at 0, 0. The sequence instance goes in with the command itself, as the Create
// event runs before the command returns.
CInstance* CreateBound(CSequenceInstance* instance, int32_t objectIndex, int32_t layerId) {
    if (layerId == -1) return Command_InstanceCreateDepth(objectIndex, 0, 0, 0, instance, nullptr);
    return Command_InstanceCreateLayer(objectIndex, 0, 0, layerId, instance, nullptr);
}

// The root matrix of an element: its sequence's origin, the element's scale, angle and position and
// the layer's offset; the identity when all are at their defaults.
Matrix44 RootMatrix(const CSequence* sequence, const CLayerSequenceElement* element, const CLayer* layer) {
    const float layerX = layer != nullptr ? layer->m_x : 0.0f, layerY = layer != nullptr ? layer->m_y : 0.0f;
    if (sequence->m_xorigin == 0.0f && sequence->m_yorigin == 0.0f && element->m_x == 0.0f && element->m_y == 0.0f &&
        element->m_angle == 0.0f && element->m_xscale == 1.0f && element->m_yscale == 1.0f && layerX == 0.0f &&
        layerY == 0.0f)
        return kMatrixIdentity;
    Matrix44 root = kMatrixIdentity;
    // The layer's offset is added to the position alone, so the element's scale and angle don't
    // act on it: an element at x 100 on a layer offset by 20 has its root at 120.
    TrackEvalNode::BuildMatrix(root.m, element->m_x + layerX, element->m_y + layerY, element->m_xscale,
                               element->m_yscale, element->m_angle, sequence->m_xorigin, sequence->m_yorigin);
    return root;
}

// Whether a walk of the instance's tracks now would read just what its last quiet walk read: the
// walk would then leave every node as it found it.
bool WalkStandsStill(const CSequenceInstance* instance, const CSequence* sequence, const Matrix44& root) {
    const CSequenceInstance::QuietWalk& last = instance->m_quietWalk;
    // Every input must match exactly, because a false match would leave stale nodes while a missed
    // one costs only a walk. The matrix is compared by its bytes, so 0 and -0 count as different.
    return last.taken && last.changeCounter == g_Sequences.changeCounter &&
           last.spriteGeneration == Sprite_TableGeneration() && last.sequence == sequence &&
           last.activeTracks == instance->m_activeTracks && last.head == instance->m_headPosition &&
           last.previous == instance->m_previousHeadPosition && last.direction == instance->m_headDirection &&
           std::memcmp(last.root.m, root.m, sizeof(root.m)) == 0;
}

void UpdateElement(CSequenceManager* manager, CRoom* room, int32_t elementId, double fps) {
    CLayer* layer = nullptr;
    CLayerElementBase* base = Layer_FindElement(room, elementId, &layer);
    if (base == nullptr || base->m_type != LAYER_ELEMENT_SEQUENCE) return;
    auto* element = static_cast<CLayerSequenceElement*>(base);
    CSequenceInstance* instance = manager->GetInstance(element->m_instanceId);
    if (instance == nullptr) return;
    // A finished instance is skipped, as is a paused one, unless a script changed the element. A
    // paused instance that isn't prepared yet still passes once, so its objects and emitters get
    // made.
    if (element->m_scriptChangeMask == 0 && (instance->m_finished || (instance->m_paused && instance->m_tracksPrepared)))
        return;
    instance->m_headWrapped = false;
    if (!instance->m_tracksPrepared) {
        // Kept to tell, after the Create events, whether the element still names the same
        // instance.
        const int32_t instanceIndex = element->m_instanceId;
        if (CSequence* sequence = manager->GetSequence(instance->m_sequence)) {
            // The sequence is the root of every path, here as in the evaluation below; without the
            // same push in both, prepared states wouldn't be found under their keys.
            SequenceStack_Push(sequence);
            instance->PrepareInstanceTracks(sequence->m_firstTrack, -1, -1, layer != nullptr ? layer->m_id : -1);
            instance->PrepareAudioTracks(sequence->m_firstTrack);
            SequenceStack_Pop();
        }
        instance->m_tracksPrepared = true;
        // The Create events of the instances made above may have taken the element or its
        // instance: both are looked up again.
        base = Layer_FindElement(room, elementId, &layer);
        if (base != element || element->m_instanceId != instanceIndex || manager->GetInstance(instanceIndex) != instance)
            return;
    }
    CSequence* sequence = manager->GetSequence(instance->m_sequence);
    if (sequence == nullptr) return;
    SequenceStack_Push(sequence);
    // Taken before the flag is rewritten at the end: an instance that had already finished
    // collects no keys, while one that finishes in this very step still does.
    const bool wasFinished = instance->m_finished;
    // Done for a paused instance too, so that it starts the step with no distance travelled.
    instance->m_previousHeadPosition = instance->m_headPosition;
    if (!instance->m_paused && !instance->m_finished) {
        float speed = sequence->m_playbackSpeed;
        // Type 0 speeds are per second: speed 30 at 60 fps is 0.5 a step. With scale 2 and
        // direction -1, a head at 10 then moves to 9.
        if (sequence->m_playbackSpeedType == 0) speed = fps != 0.0 ? static_cast<float>(speed / fps) : 0.0f;
        instance->m_headPosition =
            instance->m_speedScale * instance->m_headDirection * speed + instance->m_previousHeadPosition;
    }
    bool finishing = false, wrapped = false;
    // May rewrite both head and direction, so evaluating and collecting must come after it.
    Sequence_WrapHead(sequence, &instance->m_headPosition, &instance->m_headDirection, &finishing, &wrapped);
    instance->m_headWrapped = wrapped;
    Matrix44 root = RootMatrix(sequence, element, layer);
    if (!WalkStandsStill(instance, sequence, root)) {
        // Evaluation gets the root by pointer and may change it; the next step must compare
        // against the root as it was built.
        const Matrix44 rootBefore = root;
        // Lowered before the walk, which raises it when something in it acts. A raised flag keeps
        // the walk from being taken as quiet.
        g_Sequences.walkActs = false;
        Sequence_EvaluateTracks(manager, element, sequence, instance, &instance->m_activeTracks, instance, &root,
                                nullptr, sequence->m_firstTrack, instance->m_headPosition,
                                instance->m_previousHeadPosition, instance->m_headDirection, false);
        // Recorded after the walk, so that the change counter and the active tracks include what
        // the walk itself changed.
        instance->m_quietWalk = {!g_Sequences.walkActs,
                                 g_Sequences.changeCounter,
                                 Sprite_TableGeneration(),
                                 sequence,
                                 instance->m_activeTracks,
                                 instance->m_headPosition,
                                 instance->m_previousHeadPosition,
                                 instance->m_headDirection,
                                 rootBefore};
    }
    if (!instance->m_paused && !wasFinished) {
        SequenceInstance_CollectMessages(instance, sequence, element->m_id, fps);
        SequenceInstance_CollectMoments(instance, sequence, element->m_id, fps);
    }
    // Finishing unbinds the objects and stops the voices. The emitters and states stay, so a
    // replay needs no new preparation.
    if (finishing) {
        instance->SetInstancesBound(false);
        for (auto& entry : instance->m_audioTrackStates) {
            if (entry.value->voice != -1) Audio_StopSound(entry.value->voice);
            entry.value->voice = -1;
        }
    }
    // Assigned either way: a finished instance let through by the change mask plays on unless this
    // step ends it again.
    instance->m_finished = finishing;
    element->m_scriptChangeMask = 0;
    SequenceStack_Pop();
}

} // namespace

void CSequenceInstance::PrepareAudioTracks(CSequenceBaseTrack* first) {
    auto visit = [this](CAudioTrackKey* key) {
        // A path that already has a state is left alone, so a repeated call makes no second
        // emitter.
        if (key->m_soundIndex == -1 || TrackPathMap_FindCurrent(&m_audioTrackStates) != nullptr) return;
        const int32_t emitter = Audio_CreateEmitter();
        if (emitter == -1) return;
        auto* state = new AudioTrackState();
        state->emitter = emitter;
        m_audioTrackStates.Insert(CTrackPath::Copy(), state);
    };
    WalkKeys<CAudioTrackKey>(first, TRACK_TYPE_AUDIO, visit);
}

// Does one of two things for each key. When the override matches the key's object, its state is
// replaced by one that names the replacement, and nothing is created yet. Otherwise a key without
// a state gets its object made, and an override still waiting for its object gets it now.
void CSequenceInstance::PrepareInstanceTracks(CSequenceBaseTrack* first, int32_t overrideObject, int32_t replacement,
                                              int32_t layerId) {
    auto visit = [&](CInstanceTrackKey* key) {
        // Dropping keys without an object first also keeps an override of -1, meaning none, from
        // matching.
        if (key->m_objectIndex == -1) return;
        InstanceTrackState* state = TrackPathMap_FindCurrent(&m_instanceTrackStates);
        if (overrideObject == -3 || overrideObject == key->m_objectIndex) {
            if (state != nullptr) {
                if (state->owned && state->instanceId >= 0)
                    if (CInstance* made = Instance_FindById(state->instanceId)) Command_InstanceDestroy(made);
                CTrackPath path;
                // The lookup path is the current stack, the same entries the state was filed
                // under.
                path.entries = g_Sequences.stack;
                m_instanceTrackStates.Delete(&path);
            }
            auto* replaced = new InstanceTrackState();
            replaced->key = key;
            // Replacement 42 is kept as an object index, and a later call without a matching
            // override makes its instance. Replacement 100005 names an existing instance, which is
            // not owned and so isn't destroyed with the sequence's own. A negative one sets
            // neither, but its state still keeps the key's own object from being made.
            if (replacement >= 0 && replacement < 10000) {
                replaced->overrideObject = replacement;
                replaced->owned = true;
            } else if (replacement >= 10000) {
                replaced->instanceId = replacement;
                replaced->owned = false;
            }
            m_instanceTrackStates.Insert(CTrackPath::Copy(), replaced);
            return;
        }
        if (state != nullptr) {
            // Runs once for each override: when the object is made, its id replaces the -1 tested
            // here.
            if (state->overrideObject != -1 && state->instanceId == -1)
                if (CInstance* made = CreateBound(this, state->overrideObject, layerId)) state->instanceId = made->i_id;
            return;
        }
        // The Create event may change the stack's owner: the path is taken before it runs.
        CTrackPath* path = CTrackPath::Copy();
        CInstance* made = CreateBound(this, key->m_objectIndex, layerId);
        if (made == nullptr) {
            // The path hasn't been handed to the map, so it is freed here.
            delete path;
            return;
        }
        auto* created = new InstanceTrackState();
        created->key = key;
        created->instanceId = made->i_id;
        created->owned = true;
        m_instanceTrackStates.Insert(path, created);
    };
    WalkKeys<CInstanceTrackKey>(first, TRACK_TYPE_INSTANCE, visit);
}

void CSequenceInstance::SetInstancesBound(bool bound) {
    for (auto& entry : m_instanceTrackStates) {
        if (entry.value->instanceId < 0) continue;
        CInstance* instance = Instance_FindById(entry.value->instanceId);
        if (instance == nullptr) continue;
        if (bound) {
            instance->m_instanceFlags |= INSTANCE_IN_SEQUENCE;
            instance->m_sequenceInstance = this;
            // The object now refers to this instance, and the collector has to learn of the new
            // link.
            GC_WriteBarrier(instance, this);
        } else {
            instance->m_instanceFlags &= ~INSTANCE_IN_SEQUENCE;
            instance->m_sequenceInstance = nullptr;
        }
    }
}

void CSequenceInstance::Pause() {
    if (m_paused) return;
    m_paused = true;
    for (auto& entry : m_audioTrackStates)
        if (entry.value->voice != -1 && !Audio_IsPaused(entry.value->voice)) Audio_PauseSound(entry.value->voice);
    SetInstancesBound(false);
}

void CSequenceInstance::Play() {
    // An instance that isn't paused is left as it is; starting a finished one over is up to the
    // caller.
    if (!m_paused) return;
    m_paused = false;
    for (auto& entry : m_audioTrackStates)
        if (entry.value->voice != -1 && Audio_IsPaused(entry.value->voice)) Audio_ResumeSound(entry.value->voice);
}

// The order matters: the pending lists are emptied, filled while the elements step, and delivered
// when all have moved, so handlers find the room's sequences at their new heads. Messages go out
// before moments run.
void Sequence_UpdateAll(CSequenceManager* manager, CRoom* room) {
    if (room == nullptr) return;
    Sequence_ClearPendingKeys();
    // Read once, so all elements of an update step at the same rate.
    const double fps = FrameTimer_GetFPS(&GameSpeedTimer);
    // Create events run inside may add or take elements: the list is read by index.
    for (int32_t i = 0; i < room->m_sequenceElements.count; ++i)
        UpdateElement(manager, room, room->m_sequenceElements.ids[i], fps);
    Sequence_BroadcastMessages();
    Sequence_RunPendingMoments();
}
