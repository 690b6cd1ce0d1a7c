#pragma once

#include "sequences/tracks/keyframe_store.h"
#include "sequences/tracks/sequence_track.h"

// A track's store (after its links) read as the store of one key class. A link may lead to a track
// of another type, and a keyframe may have been handed a key of another class: neither is read as
// this class.

template <typename Key>
CKeyFrameStore<Key>* Track_GetTypedStore(CSequenceBaseTrack* track) {
    IKeyframeStore* store = Track_GetKeyframeStore(track);
    return store != nullptr && store->m_keyClass == Key::kKeyClass ? static_cast<CKeyFrameStore<Key>*>(store) : nullptr;
}

template <typename Key>
bool Key_IsOfClass(const Key* key) {
    return key != nullptr && static_cast<const CTrackKeyBase*>(key)->KeyClass() == Key::kKeyClass;
}

// The key of the keyframe's first channel, when it is of the class; null otherwise.
template <typename Key>
Key* Keyframe_FirstKeyOf(const Keyframe<Key>* keyframe) {
    if (keyframe == nullptr || keyframe->m_channels.empty()) return nullptr;
    Key* key = keyframe->m_channels.begin()->second;
    return Key_IsOfClass(key) ? key : nullptr;
}
