#pragma once

#include <cstdint>

#include "foundation/matrix.h"
#include "sequences/sequence_base.h"
#include "sequences/tracks/track_path.h"

class CSequenceBaseTrack;
class TrackEvalNode;

// A sequence being played (by a sequence element of a room layer): which sequence, where its
// head is, how it moves, and the per-track states its audio and instance keys made.
class CSequenceInstance final : public CSequenceBaseClass {
public:
    CSequenceInstance();

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Stops the voices and frees the emitters of its audio keys; the states go.
    void StopTrackAudio();
    // The instances its instance keys made or bound let go of it; those it made are destroyed.
    void ReleaseInstances();

    // The states of its audio keys: an emitter for each key that names a sound, reached through the
    // track list (clip masks, nested sequences and sub-tracks alike).
    void PrepareAudioTracks(CSequenceBaseTrack* first);
    // The states of its object keys: each key's object made and bound (on the layer of `layerId`,
    // or at depth 0 for -1). With an override object (-3 every object), the keys of that object are
    // overridden instead: their instances destroyed when the sequence made them, and `replacement`
    // (an object index below 10000, an instance id from 10000 on) stands for them.
    void PrepareInstanceTracks(CSequenceBaseTrack* first, int32_t overrideObject, int32_t replacement, int32_t layerId);
    // Binds (or lets go of) the instances of its object keys: their flag 0x20000 and their
    // sequence_instance.
    void SetInstancesBound(bool bound);
    // Pausing pauses the playing voices of its audio keys and lets its instances go (they are bound
    // again by the next evaluation); playing resumes the paused voices. Neither touches `finished`.
    void Pause();
    void Play();

    int32_t m_id = -1; // its slot in the instance table
    TrackEvalNode* m_activeTracks = nullptr;
    int32_t m_sequence = -1; // the index of the played sequence
    float m_headPosition = 0;
    float m_previousHeadPosition = 0;
    float m_headDirection = 1.0f;
    float m_speedScale = 1.0f;
    float m_volume = 1.0f;
    bool m_paused = false;
    bool m_finished = false;
    bool m_tracksPrepared = false;
    bool m_headWrapped = false;
    int32_t m_elementID = -1;
    TrackPathMap<AudioTrackState> m_audioTrackStates;
    TrackPathMap<InstanceTrackState> m_instanceTrackStates;

    // What the last walk of its tracks read besides the family's objects, whose changes the change
    // counter tells. A walk on the same head, with the same root and nothing changed since, gives
    // what the last one left: it is skipped. Only a walk that met nothing acting at every step
    // (`SequencesState::walkActs`) is taken.
    struct QuietWalk {
        bool taken = false;
        int32_t changeCounter = 0;
        uint32_t spriteGeneration = 0;
        const void* sequence = nullptr;
        const TrackEvalNode* activeTracks = nullptr;
        float head = 0, previous = 0, direction = 0;
        Matrix44 root{};
    };
    QuietWalk m_quietWalk;

protected:
    // Found unreachable: the audio of its tracks stops.
    void LeaveSharedTables() override;
};
