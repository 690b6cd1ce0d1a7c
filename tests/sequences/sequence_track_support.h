#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>

#include "sequences/tracks/sequence_track.h"

// Tracks and keys made as the loader makes them, for the suite's tests.

template <typename Track>
Track* NewTrack() {
    return static_cast<Track*>(Track_Create(Track::kType));
}

// A keyframe of one key (channel 0) of the track's key class at that frame.
template <typename Track>
typename Track::KeyType* AddKey(Track* track, float frame, float length = 10, bool stretch = false) {
    auto* key = new typename Track::KeyType();
    key->m_channel = 0;
    track->EnsureKeyframes()->AddKeyframe(frame, length, stretch, false, key);
    return key;
}

// A real sub-track of the parameter on the track, holding the values from frame 0 (stretching).
inline CSequenceRealTrack* AddParameter(CSequenceBaseTrack* track, int32_t parameter,
                                        std::initializer_list<float> values, bool creation = false) {
    auto* sub = NewTrack<CSequenceRealTrack>();
    sub->m_subType = parameter;
    sub->m_creationTrack = creation;
    std::map<int32_t, CRealTrackKey*> channels;
    int32_t channel = 0;
    for (float value : values) {
        auto* key = new CRealTrackKey();
        key->m_channel = channel;
        key->m_value = value;
        channels[channel++] = key;
    }
    sub->EnsureKeyframes()->AddKeyframe(0, 0, true, false, channels);
    track->AddSubTrack(sub);
    return sub;
}
