#include "sequences/playback/sequence_stack.h"

#include "sequences/sequences_state.h"

CTrackPath* CTrackPath::Copy() {
    auto* path = new CTrackPath();
    path->entries = g_Sequences.stack;
    return path;
}

template <typename State>
State* TrackPathMap_FindCurrent(TrackPathMap<State>* map) {
    // The lookup's path is the record's scratch path: no path is made for a lookup.
    CTrackPath& path = g_Sequences.lookupPath;
    path.entries = g_Sequences.stack;
    State** found = map->FindValue(&path);
    return found != nullptr ? *found : nullptr;
}

template AudioTrackState* TrackPathMap_FindCurrent(TrackPathMap<AudioTrackState>*);
template InstanceTrackState* TrackPathMap_FindCurrent(TrackPathMap<InstanceTrackState>*);
