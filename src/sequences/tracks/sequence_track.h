#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/containers/probe_hash_map.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/tracks/keyframe_store.h"
#include "sequences/tracks/track_tags.h"

class TrackEvalNode;

// Tracks: the rows of a sequence. Each has a unique number (the key of the track-id map), a name,
// sub-tracks, the animation curves embedded in it and, for most types, a keyframe store of its key
// class. Tracks are linked into the list of their sequence or parent track through `m_next` and
// `m_prev`; a track carrying a link tag uses the keyframes of the track it links to.

enum SequenceTrackType : int32_t {
    TRACK_TYPE_NONE = 0,
    TRACK_TYPE_GRAPHIC = 1,
    TRACK_TYPE_AUDIO = 2,
    TRACK_TYPE_REAL = 3,
    TRACK_TYPE_COLOUR = 4,
    TRACK_TYPE_BOOL = 5,
    TRACK_TYPE_STRING = 6,
    TRACK_TYPE_SEQUENCE = 7,
    TRACK_TYPE_CLIP_MASK = 8,
    TRACK_TYPE_CLIP_MASK_MASK = 9,
    TRACK_TYPE_CLIP_MASK_SUBJECT = 10,
    TRACK_TYPE_GROUP = 11,
    TRACK_TYPE_SPRITE_FRAMES = 13,
    TRACK_TYPE_INSTANCE = 14,
    TRACK_TYPE_TEXT = 17,
};

// The parameter a real or colour sub-track animates on its parent (its subType, from its name),
// and its bit (1 << parameter) in an evaluation node's set and held parameters.
enum TrackParameter : int32_t {
    TRACK_PARAM_NONE = 0,
    TRACK_PARAM_GAIN = 5,
    TRACK_PARAM_PITCH = 6,
    TRACK_PARAM_FALLOFF = 7,
    TRACK_PARAM_ROTATION = 8,
    TRACK_PARAM_BLEND_ADD = 9,
    TRACK_PARAM_BLEND_MULTIPLY = 10,
    TRACK_PARAM_MASK = 12,
    TRACK_PARAM_SUBJECT = 13,
    TRACK_PARAM_POSITION = 14,
    TRACK_PARAM_SCALE = 15,
    TRACK_PARAM_ORIGIN = 16,
    TRACK_PARAM_IMAGE_SPEED = 17,
    TRACK_PARAM_IMAGE_INDEX = 18,
    TRACK_PARAM_FRAME_SIZE = 20,
    TRACK_PARAM_CHARACTER_SPACING = 21,
    TRACK_PARAM_LINE_SPACING = 22,
    TRACK_PARAM_PARAGRAPH_SPACING = 23,
};

// Real, colour, bool and string tracks: they set their parent's parameters and take no
// evaluation node of their own.
constexpr bool Track_IsParameterType(int32_t type) { return type >= TRACK_TYPE_REAL && type <= TRACK_TYPE_STRING; }
// A parameter's bit in an evaluation node's set and held parameters.
constexpr int32_t TrackParameter_Bit(int32_t parameter) { return 1 << parameter; }

using TrackTagMap = CProbeHashMap<int32_t, TrackTag*, IntKeyTraits>;

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    ~CSequenceBaseTrack() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Gives the track the script class of its type (the loader and the built-ins call it).
    virtual void InitScriptInterface();
    // The address of the track's own store pointer; null for a track without a store.
    virtual IKeyframeStore** GetKeyframeStoreSlot() { return nullptr; }
    // The own store, made empty when a track of a keyed type has none; null for other types.
    virtual IKeyframeStore* EnsureKeyframeStore() { return nullptr; }
    // The track's own store (not the one a link leads to); null without one.
    IKeyframeStore* GetKeyframeStore() {
        IKeyframeStore** slot = GetKeyframeStoreSlot();
        return slot != nullptr ? *slot : nullptr;
    }

    // Puts the track at the head of the sub-track list, with this track as its parent.
    void AddSubTrack(CSequenceBaseTrack* track);
    // Appends the curve to the curves embedded in this track.
    void AddOwnedCurve(CAnimCurve* curve);

    TrackTag* FindTag(int32_t kind) const;
    // Adds the tag (the map made on first use), replacing one of the same kind.
    void AddTag(TrackTag* tag);
    void RemoveTag(int32_t kind);
    bool IsVisible() const { return m_tags == nullptr || FindTag(TRACK_TAG_INVISIBLE) == nullptr; }
    bool IsEnabled() const { return m_tags == nullptr || FindTag(TRACK_TAG_DISABLE) == nullptr; }
    // A call matching the current state changes nothing; otherwise the tag is taken away or added.
    void SetVisible(bool visible);
    void SetEnabled(bool enabled);
    // The node's parameters from the enabled real and colour sub-tracks at the head; `mask` keeps
    // the bits of the node's held (creation-track) parameters that stay held.
    void EvaluateParameters(float head, float length, TrackEvalNode* node, int32_t mask);

    int32_t m_trackId;
    int32_t m_type;
    std::optional<std::string> m_name;
    int32_t m_subType = 0;
    int32_t m_traits = 0; // bit 0: sub-tracks ignore this track's origin
    bool m_creationTrack = false;
    std::vector<CAnimCurve*> m_ownedCurves; // entries may be null
    CSequenceBaseTrack* m_parent = nullptr;
    CSequenceBaseTrack* m_firstSubTrack = nullptr;
    CSequenceBaseTrack* m_lastSubTrack = nullptr;
    TrackTagMap* m_tags = nullptr; // made for a track with tags
    CSequenceBaseTrack* m_next = nullptr;
    CSequenceBaseTrack* m_prev = nullptr;

protected:
    // Takes the next track number and enters the track-id map under it.
    explicit CSequenceBaseTrack(int32_t type);
    // The embedded curves leave the curve table; the track leaves the track-id map.
    void LeaveSharedTables() override;
};

// A track whose values are numbers laid out per channel over time (real and colour tracks). The
// channels' sample arrays are built from the keys when they change.
class CSequenceParameterTrack : public CSequenceBaseTrack {
public:
    // A zeroed sample appended to the channel's array (the arrays made up to that channel); null
    // for a negative channel.
    CurveSample* AddChannelSample(int32_t channel);
    // Whether the track's own store changed since the stamp; false without a store.
    bool IsStoreChangedSince(int32_t stamp);
    // The own store's stamp, not refreshed; -1 without a store.
    int32_t GetStoreChangeStamp();

    // The value of the channel at the head (`length`: the sequence's, which ends a stretching last
    // key): a real track's number as the bits of a float, a colour track's packed 0xAABBGGRR colour
    // (the channel then ignored). False for a disabled track, one without keyframes of its own, or
    // a channel without points.
    bool Evaluate(int32_t channel, float head, float length, uint32_t* out) { return EvaluatePair(channel, 1, head, length, out, nullptr) != 0; }
    // `Evaluate` of `count` (1 or 2) channels from `channel` on into out[0..count), one search of
    // the points shared by channels laid out at the same frames. `segment` (may be null) is the
    // caller's memory of the segment the head was in, tried before any search and kept up to date.
    // Bit k of the answer: out[k] was set.
    uint32_t EvaluatePair(int32_t channel, int32_t count, float head, float length, uint32_t* out, int32_t* segment);
    // Lays the channel's points out again from the keys and their curves.
    virtual void BuildChannelCurve(int32_t channel, float length) = 0;
    // The channel's value at the head, stepwise or interpolated between its points, the point lists
    // rebuilt first when the keys changed (checked at most once per value of the change counter).
    bool EvaluateChannel(int32_t channel, float head, float length, float* out);
    // The area under the channel from `from` to `to` (0 backwards, never below 0), on the points as
    // they stand: the frames an image advances under an image-speed track. `start` (may be null) is
    // the caller's memory of the point the last interval began after, kept up to date.
    bool IntegrateChannel(int32_t channel, float from, float to, float length, float* out, int32_t* start = nullptr);

    int32_t m_interpolation = 0;
    std::vector<std::vector<CurveSample>> m_channelSamples; // one array per channel
    std::vector<bool> m_channelBuilt;                       // whether each channel was ever laid out
    // Advances whenever a channel's points are laid out or added to; what the layout facts below
    // were found at (one behind: never).
    uint32_t m_layoutVersion = 1;
    uint32_t m_layoutFactsAt = 0;
    // Per channel below 32: its frames never go back (a remembered segment then stands for the
    // search), and its frames are channel 0's (channel 0's search serves it).
    uint32_t m_sortedChannels = 0;
    uint32_t m_sameFramesAsFirst = 0;
    // Per channel below 32: its frames are channel 0's bit for bit (the interpolation's step worked
    // out on channel 0's frames is its own).
    uint32_t m_sameFrameBitsAsFirst = 0;
    // Per channel below 32: laid out, with points (no rebuild is due while the stamps stand).
    uint32_t m_readyChannels = 0;

private:
    // The rebuild check of `EvaluateChannel`: true when the channel has points afterwards.
    bool EnsureChannel(int32_t channel, float length);
    void RefreshLayoutFacts();
    // The channel's value at the head on its points as they stand, its segment found by `Locate`.
    float SampleChannel(size_t channel, float head, int32_t at) const;
    // `SampleChannel` of channels 0 .. count - 1 into out, which all have channel 0's frames bit for
    // bit: the interpolation's step is worked out once.
    void SampleFromFirst(int32_t count, float head, int32_t at, float* out) const;
    // Where the head falls on the channel's points: -1 before the first, n after the last, else the
    // last point at or before it.
    int32_t Locate(size_t channel, float head, int32_t* segment) const;
    // Whether the channels of the mask are laid out with points and no rebuild can be due.
    bool ChannelsReady(uint32_t mask) const;

protected:
    using CSequenceBaseTrack::CSequenceBaseTrack;
};

// A track type with a store of one key class.
template <typename Base, typename Key, int32_t Type>
class CKeyedTrack : public Base {
public:
    using KeyType = Key;
    static constexpr int32_t kType = Type;

    CKeyedTrack() : Base(Type) {}
    IKeyframeStore** GetKeyframeStoreSlot() final { return &m_keyframes; }
    // The own store; the store pointer only ever holds a store of this key class.
    CKeyFrameStore<Key>* Keyframes() const { return static_cast<CKeyFrameStore<Key>*>(m_keyframes); }
    // The own store, made when the track has none.
    IKeyframeStore* EnsureKeyframeStore() final { return EnsureKeyframes(); }
    CKeyFrameStore<Key>* EnsureKeyframes() {
        if (m_keyframes == nullptr) {
            m_keyframes = new CKeyFrameStore<Key>();
            GC_WriteBarrier(this, m_keyframes);
        }
        return Keyframes();
    }

    IKeyframeStore* m_keyframes = nullptr;
};

class CSequenceGraphicTrack final : public CKeyedTrack<CSequenceBaseTrack, CGraphicTrackKey, TRACK_TYPE_GRAPHIC> {};
class CSequenceAudioTrack final : public CKeyedTrack<CSequenceBaseTrack, CAudioTrackKey, TRACK_TYPE_AUDIO> {};
class CSequenceRealTrack final : public CKeyedTrack<CSequenceParameterTrack, CRealTrackKey, TRACK_TYPE_REAL> {
public:
    void InitScriptInterface() override;
    void BuildChannelCurve(int32_t channel, float length) override;
};
// Channels 0 alpha, 1 red, 2 green, 3 blue, each 0..1.
class CSequenceColorTrack final : public CKeyedTrack<CSequenceParameterTrack, CColorTrackKey, TRACK_TYPE_COLOUR> {
public:
    void InitScriptInterface() override;
    void BuildChannelCurve(int32_t channel, float length) override;
};
class CSequenceBoolTrack final : public CKeyedTrack<CSequenceBaseTrack, CBoolTrackKey, TRACK_TYPE_BOOL> {};
class CSequenceStringTrack final : public CKeyedTrack<CSequenceBaseTrack, CStringTrackKey, TRACK_TYPE_STRING> {};
class CSequenceSequenceTrack final
    : public CKeyedTrack<CSequenceBaseTrack, CSequenceTrackKey, TRACK_TYPE_SEQUENCE> {};
class CSequenceSpriteFramesTrack final
    : public CKeyedTrack<CSequenceBaseTrack, CSpriteFramesTrackKey, TRACK_TYPE_SPRITE_FRAMES> {
public:
    // The image at a position of the sprite's sequence, running linearly from one key's image to the
    // next; -1 when no keyframe holds the position.
    float GetFrameAt(float position);
};
class CSequenceInstanceTrack final
    : public CKeyedTrack<CSequenceBaseTrack, CInstanceTrackKey, TRACK_TYPE_INSTANCE> {};
class CSequenceTextTrack final : public CKeyedTrack<CSequenceBaseTrack, CTextTrackKey, TRACK_TYPE_TEXT> {};

// A track with no store of its own.
template <int32_t Type>
class CPlainTrack : public CSequenceBaseTrack {
public:
    static constexpr int32_t kType = Type;
    CPlainTrack() : CSequenceBaseTrack(Type) {}
};

class CSequenceGroupTrack final : public CPlainTrack<TRACK_TYPE_GROUP> {};
class CSequenceClipMask_MaskTrack final : public CPlainTrack<TRACK_TYPE_CLIP_MASK_MASK> {};
class CSequenceClipMask_SubjectTrack final : public CPlainTrack<TRACK_TYPE_CLIP_MASK_SUBJECT> {};

// Combines a mask track and a subject track, which are not among its sub-tracks.
class CSequenceClipMaskTrack final : public CPlainTrack<TRACK_TYPE_CLIP_MASK> {
public:
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void InitScriptInterface() override;

    CSequenceBaseTrack* m_mask = nullptr;
    CSequenceBaseTrack* m_subject = nullptr;
};

// Puts the track at the head of the list that `first` and `last` hold for the owner (a sequence or
// a track), with the write barriers; nothing for null.
void TrackList_AddAtHead(CVObjectBase* owner, CSequenceBaseTrack** first, CSequenceBaseTrack** last,
                         CSequenceBaseTrack* track);

// The list that `first` and `last` hold for the owner becomes the tracks in their order (a track
// listed twice keeps its first place), with the write barriers. Each track first leaves the list
// it was in; with a parent track, each takes it as its parent. The tracks the list held before and
// does not hold now are unlinked.
void TrackList_Replace(CVObjectBase* owner, CSequenceBaseTrack** first, CSequenceBaseTrack** last,
                       CSequenceBaseTrack* parent, const std::vector<CSequenceBaseTrack*>& tracks);
// Whether `track` is `of` or one of its parents.
bool Track_IsSelfOrAncestor(const CSequenceBaseTrack* track, const CSequenceBaseTrack* of);

// The track's built-in parameter (subType) from its name, compared without regard to case: 0 for no
// name or a name that is no parameter's.
void Track_UpdateSubType(CSequenceBaseTrack* track);

// A new track of the type with its script class; null for a number that names no track type.
CSequenceBaseTrack* Track_Create(int32_t type);

// The track a link tag names, looked up in the track-id map on first use and kept in the tag; null
// without a link or while the track is not known.
CSequenceBaseTrack* Track_GetLinkedTrack(CSequenceBaseTrack* track);
// The track at the end of the track's chain of links (the track itself when unlinked); null for a
// chain that comes back on itself.
CSequenceBaseTrack* Track_FollowLinks(CSequenceBaseTrack* track);
// The store of the track at the end of the chain of links; null without one.
IKeyframeStore* Track_GetKeyframeStore(CSequenceBaseTrack* track);
// The keyframe count of that store; 0 without one.
int32_t Track_GetKeyframeCount(CSequenceBaseTrack* track);
// `Evaluate` of the parameter track at the end of the chain of links; false when that is none.
bool Track_EvaluateLinked(CSequenceBaseTrack* track, int32_t channel, float head, float length, uint32_t* out);
// The key's length; for a stretching key the distance to the next key's frame (to `end` for the
// last key) less one frame; 0 for an index outside the store.
float KeyframeStore_GetKeyLength(const IKeyframeStore* store, int32_t index, float end);
// The first curve embedded in the track whose id is the given one; null when none.
CAnimCurve* Track_FindOwnedCurve(CSequenceBaseTrack* track, int32_t curveId);
