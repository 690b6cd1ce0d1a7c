#pragma once

#include <cstdint>
#include <vector>

#include "foundation/containers/probe_hash_map.h"

class CInstanceTrackKey;

// The path of a track through nested sequences (the entries of the sequence stack, bottom first),
// which keys the per-instance states of audio and instance keys.
struct CTrackPath {
    std::vector<int64_t> entries;

    // Takes a copy of the other path's entries (nothing when both are the same path).
    void Assign(const CTrackPath& other);
    // A new path of the sequence stack's entries, bottom first.
    static CTrackPath* Copy();
    // The entries go; the path is empty.
    void Free() { entries.clear(); }
    static uint32_t Hash(const CTrackPath* path);
    static bool Equals(const CTrackPath* a, const CTrackPath* b);
};

struct TrackPathTraits {
    static uint32_t Hash(const CTrackPath* path) { return CTrackPath::Hash(path); }
    static bool Equals(const CTrackPath* a, const CTrackPath* b) { return CTrackPath::Equals(a, b); }
};

// The state of one audio key of a playing instance: its voice, the head direction it started in
// and its emitter.
struct AudioTrackState {
    int32_t voice = -1;
    int32_t startDirection = 1;
    int32_t emitter = -1;
};

// The state of one instance key of a playing instance: the object made instead of the key's, the
// instance that stands for the key, and whether the sequence made it (and so destroys it).
struct InstanceTrackState {
    CInstanceTrackKey* key = nullptr;
    int32_t overrideObject = -1;
    int32_t instanceId = -1;
    bool owned = false;
};

// A map that owns its paths and states: both go when their entry goes.
template <typename State>
class TrackPathMap : public CProbeHashMap<const CTrackPath*, State*, TrackPathTraits> {
public:
    TrackPathMap() : CProbeHashMap<const CTrackPath*, State*, TrackPathTraits>(8, DeleteEntry) {}

private:
    static void DeleteEntry(const CTrackPath** path, State** state) {
        delete *path;
        delete *state;
    }
};
