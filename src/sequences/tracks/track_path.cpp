#include "sequences/tracks/track_path.h"

void CTrackPath::Assign(const CTrackPath& other) {
    if (this != &other) entries = other.entries;
}

// The two shifts add up to 31, not 32: the mix is not a rotation.
uint32_t CTrackPath::Hash(const CTrackPath* path) {
    uint32_t h = 0;
    for (size_t k = 0; k < path->entries.size(); ++k) {
        const auto e = static_cast<uint32_t>(path->entries[k]);
        const uint32_t s = (static_cast<uint32_t>(k) + 7) & 31;
        h ^= (e << (31 - s)) | (e >> s);
    }
    return h;
}

bool CTrackPath::Equals(const CTrackPath* a, const CTrackPath* b) { return a->entries == b->entries; }
