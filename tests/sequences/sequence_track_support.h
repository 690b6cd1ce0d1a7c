#pragma once

#include <cstdint>

#include "sequences/sequence_track.h"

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
