#pragma once

#include <cstdint>

class CSequenceBaseTrack;

// Tags a track may carry, at most one of each kind: a link to the track whose keyframes it uses,
// and the marks that make it invisible or disabled. They are plain objects owned by the track.
enum TrackTagKind : int32_t {
    TRACK_TAG_LINK = 0,
    TRACK_TAG_INVISIBLE = 1,
    TRACK_TAG_DISABLE = 2,
};

class TrackTag {
public:
    explicit TrackTag(int32_t kind) : m_kind(kind) {}
    virtual ~TrackTag() = default;
    TrackTag(const TrackTag&) = delete;
    TrackTag& operator=(const TrackTag&) = delete;

    int32_t m_kind;
};

class TagLink final : public TrackTag {
public:
    explicit TagLink(int32_t linkedTrackId) : TrackTag(TRACK_TAG_LINK), m_linkedTrackId(linkedTrackId) {}
    ~TagLink() override { m_linkedTrackCache = nullptr; }

    int32_t m_linkedTrackId;
    CSequenceBaseTrack* m_linkedTrackCache = nullptr; // filled by the first lookup that finds it
};

class TagInvisible final : public TrackTag {
public:
    TagInvisible() : TrackTag(TRACK_TAG_INVISIBLE) {}
};

class TagDisable final : public TrackTag {
public:
    TagDisable() : TrackTag(TRACK_TAG_DISABLE) {}
};
