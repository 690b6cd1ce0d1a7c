/*
 * Creates sequence tracks, links them into sibling lists, stores their tags and tells the
 * collector what they refer to. A new track registers itself under a fresh number in the shared id
 * map, and a link tag finds its target through that map. Keyframe lookups follow such links to the
 * track at the end of the chain and read its store. Sibling lists are doubly linked through the
 * tracks themselves, so a track can sit in one list at a time and is taken out of its old one
 * before TrackList_Replace puts it elsewhere. Code that stores a reference to another collected
 * object reports it with a write barrier.
 */
#include "sequences/tracks/sequence_track.h"

#include <strings.h>

#include <algorithm>

#include "script/gc/collector.h"
#include "sequences/sequence.h"
#include "sequences/sequence_script_classes.h"
#include "sequences/sequences_state.h"

namespace {

// Handed to the tag map when AddTag creates it. It deletes the tag object, so tags must come from
// new and have no other owner.
void DeleteTag(int32_t*, TrackTag** tag) { delete *tag; }

} // namespace

CSequenceBaseTrack::CSequenceBaseTrack(int32_t type)
    : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_TRACK), m_trackId(g_Sequences.trackCounter++), m_type(type) {
    g_Sequences.sequences.trackIdMap.Insert(m_trackId, this);
    GC_WantDeathNotice(this);
}

// Only the tag map is deleted here. Curves, sub-tracks and siblings are collected objects, which
// Mark queues instead.
CSequenceBaseTrack::~CSequenceBaseTrack() { delete m_tags; }

void CSequenceBaseTrack::LeaveSharedTables() {
    for (CAnimCurve* curve : m_ownedCurves) g_Sequences.curves.Unlist(curve);
    // The number may have been given again since the tables were emptied: only this track's own
    // entry goes.
    TrackIdMap& map = g_Sequences.sequences.trackIdMap;
    CSequenceBaseTrack** listed = map.FindValue(m_trackId);
    if (listed != nullptr && *listed == this) map.Delete(m_trackId);
}

bool CSequenceBaseTrack::Mark(uint32_t* bitmap, int32_t bitCount) {
    // On false nothing is queued, and the clip mask override stops on the same result.
    if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
    for (CAnimCurve* curve : m_ownedCurves) SequenceObject_QueueMark(curve);
    SequenceObject_QueueMark(m_parent);
    // The first of each list: every later sibling is queued by the one before it.
    SequenceObject_QueueMark(m_firstSubTrack);
    SequenceObject_QueueMark(m_next);
    SequenceObject_QueueMark(GetKeyframeStore());
    // A linked track needs two things kept alive: its direct target, and the store at the far end
    // of the chain, which may belong to a track several links away.
    if (CSequenceBaseTrack* linked = Track_GetLinkedTrack(this)) {
        SequenceObject_QueueMark(linked);
        SequenceObject_QueueMark(Track_GetKeyframeStore(this));
    }
    return true;
}

void CSequenceBaseTrack::InitScriptInterface() { SequenceClass_Setup(this, SEQUENCE_CLASS_TRACK); }

void CSequenceRealTrack::InitScriptInterface() { SequenceClass_Setup(this, SEQUENCE_CLASS_REAL_TRACK); }

void CSequenceColorTrack::InitScriptInterface() { SequenceClass_Setup(this, SEQUENCE_CLASS_COLOUR_TRACK); }

void CSequenceClipMaskTrack::InitScriptInterface() { SequenceClass_Setup(this, SEQUENCE_CLASS_CLIP_MASK_TRACK); }

bool CSequenceClipMaskTrack::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!CSequenceBaseTrack::Mark(bitmap, bitCount)) return false;
    // A clip mask that carries a link tag does not queue its own mask and subject.
    if (FindTag(TRACK_TAG_LINK) == nullptr) {
        SequenceObject_QueueMark(m_mask);
        SequenceObject_QueueMark(m_subject);
    }
    return true;
}

// The track's old neighbours are overwritten without being repaired, so it must not be in another
// list when it comes here.
void TrackList_AddAtHead(CVObjectBase* owner, CSequenceBaseTrack** first, CSequenceBaseTrack** last,
                         CSequenceBaseTrack* track) {
    if (track == nullptr) return;
    track->m_prev = nullptr;
    track->m_next = *first;
    if (*first != nullptr)
        (*first)->m_prev = track;
    else
        *last = track;
    *first = track;
    track->SetChanged();
    GC_WriteBarrier(owner, track);
    // The new head and the old one now point at each other, so both directions are reported.
    if (track->m_next != nullptr) {
        GC_WriteBarrier(track, track->m_next);
        GC_WriteBarrier(track->m_next, track);
    }
}

namespace {

// Takes the track out of the list `first` and `last` hold when it is in it; false when not.
bool UnlinkIfListed(CSequenceBaseTrack** first, CSequenceBaseTrack** last, CSequenceBaseTrack* track) {
    // The list is searched first because a null m_prev does not prove membership: unlinking on
    // that alone would overwrite the head of a list that never held the track.
    CSequenceBaseTrack* at = *first;
    while (at != nullptr && at != track) at = at->m_next;
    if (at == nullptr) return false;
    if (track->m_prev != nullptr)
        track->m_prev->m_next = track->m_next;
    else
        *first = track->m_next;
    if (track->m_next != nullptr)
        track->m_next->m_prev = track->m_prev;
    else
        *last = track->m_prev;
    // TrackList_Replace sets only m_prev on a track it appends, so m_next has to be null already
    // for the track to end the list.
    track->m_prev = track->m_next = nullptr;
    track->SetChanged();
    return true;
}

// Takes the track out of whichever list holds it: its parent's sub-tracks, or the top-level list
// of a sequence of the table or of a sprite.
void Unlink(CSequenceBaseTrack* track) {
    if (CSequenceBaseTrack* parent = track->m_parent)
        if (UnlinkIfListed(&parent->m_firstSubTrack, &parent->m_lastSubTrack, track)) return;
    const CSequenceManager& table = g_Sequences.sequences;
    for (int32_t i = 0; i < table.SequenceCapacity(); ++i)
        if (CSequence* sequence = table.GetSequence(i))
            if (UnlinkIfListed(&sequence->m_firstTrack, &sequence->m_lastTrack, track)) return;
    for (CSequence* sequence : g_Sequences.spriteSequences)
        if (UnlinkIfListed(&sequence->m_firstTrack, &sequence->m_lastTrack, track)) return;
}

} // namespace

// The walk starts at `of` itself, so a track counts as its own ancestor. With B a sub-track of A,
// asking for A from B gives true and for B from A gives false. A null `of` gives false.
bool Track_IsSelfOrAncestor(const CSequenceBaseTrack* track, const CSequenceBaseTrack* of) {
    // A chain of parents longer than the known tracks has come back on itself.
    int32_t steps = g_Sequences.sequences.trackIdMap.Count() + 1;
    for (const CSequenceBaseTrack* at = of; at != nullptr && steps-- > 0; at = at->m_parent)
        if (at == track) return true;
    return false;
}

// Keeps the order of `tracks` and drops repeats: A, B, A becomes A, B. Entries must not be null,
// since Unlink reads their parent at once.
void TrackList_Replace(CVObjectBase* owner, CSequenceBaseTrack** first, CSequenceBaseTrack** last,
                       CSequenceBaseTrack* parent, const std::vector<CSequenceBaseTrack*>& tracks) {
    SequenceFamily_Changed();
    for (CSequenceBaseTrack* at = *first; at != nullptr;) {
        CSequenceBaseTrack* next = at->m_next;
        // The old members are detached before anything is added, so one that is listed again
        // starts with clean links. Its successor is read first because this line erases it.
        at->m_prev = at->m_next = nullptr;
        at = next;
    }
    *first = *last = nullptr;
    for (auto at = tracks.begin(); at != tracks.end(); ++at) {
        CSequenceBaseTrack* track = *at;
        // Listed twice, a track would link to itself.
        if (std::find(tracks.begin(), at, track) != at) continue;
        Unlink(track);
        track->m_prev = *last;
        if (*last != nullptr) {
            (*last)->m_next = track;
            GC_WriteBarrier(*last, track);
            GC_WriteBarrier(track, *last);
        } else {
            *first = track;
        }
        *last = track;
        GC_WriteBarrier(owner, track);
        if (parent != nullptr) {
            track->m_parent = parent;
            GC_WriteBarrier(track, parent);
        }
    }
}

// New sub-tracks go in front: adding A and then B leaves B, A.
void CSequenceBaseTrack::AddSubTrack(CSequenceBaseTrack* track) {
    if (track == nullptr) return;
    track->m_parent = this;
    GC_WriteBarrier(track, this);
    TrackList_AddAtHead(this, &m_firstSubTrack, &m_lastSubTrack, track);
}

void CSequenceBaseTrack::AddOwnedCurve(CAnimCurve* curve) {
    if (curve == nullptr) return;
    m_ownedCurves.push_back(curve);
    GC_WriteBarrier(this, curve);
}

TrackTag* CSequenceBaseTrack::FindTag(int32_t kind) const {
    if (m_tags == nullptr) return nullptr;
    TrackTag** tag = m_tags->FindValue(kind);
    return tag != nullptr ? *tag : nullptr;
}

void CSequenceBaseTrack::AddTag(TrackTag* tag) {
    if (tag == nullptr) return;
    // The map is made with the first tag, so a null m_tags means no tags at all; Track_FollowLinks
    // uses that as its quick way out.
    if (m_tags == nullptr) m_tags = new TrackTagMap(8, DeleteTag);
    m_tags->Insert(tag->m_kind, tag);
    SetChanged();
}

void CSequenceBaseTrack::RemoveTag(int32_t kind) {
    if (m_tags != nullptr && m_tags->Delete(kind)) SetChanged();
}

// Being hidden is stored as the presence of a tag, so showing the track removes one. A call that
// changes nothing returns early and does not mark the track changed.
void CSequenceBaseTrack::SetVisible(bool visible) {
    if (visible == IsVisible()) return;
    if (visible)
        RemoveTag(TRACK_TAG_INVISIBLE);
    else
        AddTag(new TagInvisible());
}

void CSequenceBaseTrack::SetEnabled(bool enabled) {
    if (enabled == IsEnabled()) return;
    if (enabled)
        RemoveTag(TRACK_TAG_DISABLE);
    else
        AddTag(new TagDisable());
}

// Grows the list to reach the channel: channel 3 on an empty list makes four. The pointer is good
// only until the next point is added to that channel, which may move the points. A negative
// channel gives null.
CurveSample* CSequenceParameterTrack::AddChannelSample(int32_t channel) {
    if (channel < 0) return nullptr;
    if (static_cast<size_t>(channel) >= m_channelSamples.size()) m_channelSamples.resize(static_cast<size_t>(channel) + 1);
    // A new version makes the facts gathered by RefreshLayoutFacts stale, so ChannelsReady fails
    // until they are gathered again.
    ++m_layoutVersion;
    return &m_channelSamples[static_cast<size_t>(channel)].emplace_back(CurveSample{0, 0});
}

// Asks the track's own store and does not follow links, unlike Track_GetKeyframeCount. Without a
// store nothing counts as changed.
bool CSequenceParameterTrack::IsStoreChangedSince(int32_t stamp) {
    IKeyframeStore* store = GetKeyframeStore();
    return store != nullptr && store->IsChangedSince(stamp);
}

// EnsureChannel takes the larger of this and its old stamp, so the -1 for a missing store never
// moves the stamp back.
int32_t CSequenceParameterTrack::GetStoreChangeStamp() {
    const IKeyframeStore* store = GetKeyframeStore();
    return store != nullptr ? store->m_changeStamp : -1;
}

namespace {

// Gives the different constructors one function signature, so that they fit in a single table.
template <typename Track>
CSequenceBaseTrack* MakeTrack() {
    return new Track();
}

struct TrackMaker {
    int32_t type;
    CSequenceBaseTrack* (*make)();
};

constexpr TrackMaker kTrackMakers[] = {
    {TRACK_TYPE_GRAPHIC, MakeTrack<CSequenceGraphicTrack>},
    {TRACK_TYPE_AUDIO, MakeTrack<CSequenceAudioTrack>},
    {TRACK_TYPE_REAL, MakeTrack<CSequenceRealTrack>},
    {TRACK_TYPE_COLOUR, MakeTrack<CSequenceColorTrack>},
    {TRACK_TYPE_BOOL, MakeTrack<CSequenceBoolTrack>},
    {TRACK_TYPE_STRING, MakeTrack<CSequenceStringTrack>},
    {TRACK_TYPE_SEQUENCE, MakeTrack<CSequenceSequenceTrack>},
    {TRACK_TYPE_CLIP_MASK, MakeTrack<CSequenceClipMaskTrack>},
    {TRACK_TYPE_CLIP_MASK_MASK, MakeTrack<CSequenceClipMask_MaskTrack>},
    {TRACK_TYPE_CLIP_MASK_SUBJECT, MakeTrack<CSequenceClipMask_SubjectTrack>},
    {TRACK_TYPE_GROUP, MakeTrack<CSequenceGroupTrack>},
    {TRACK_TYPE_SPRITE_FRAMES, MakeTrack<CSequenceSpriteFramesTrack>},
    {TRACK_TYPE_INSTANCE, MakeTrack<CSequenceInstanceTrack>},
    {TRACK_TYPE_TEXT, MakeTrack<CSequenceTextTrack>},
};

} // namespace

namespace {

// Names are compared without regard to case, but an underscore still counts, hence separate
// entries for frameSize and frame_size.
struct ParameterName {
    const char* name;
    int32_t subType;
};

// First match wins; both spellings of the text spacings name the same parameters.
constexpr ParameterName kParameterNames[] = {
    {"position", 14},          {"scale", 15},           {"gain", 5},          {"pitch", 6},
    {"falloff", 7},            {"rotation", 8},         {"blend_add", 9},     {"blend_multiply", 10},
    {"mask", 12},              {"subject", 13},         {"origin", 16},       {"image_speed", 17},
    {"image_index", 18},       {"image_angle", 8},      {"image_blend", 10},  {"frameSize", 20},
    {"characterSpacing", 21},  {"lineSpacing", 22},     {"paragraphSpacing", 23}, {"frame_size", 20},
    {"character_spacing", 21}, {"line_spacing", 22},    {"paragraph_spacing", 23},
};

} // namespace

// Has to run again whenever the name changes. "Image_Angle" gives 8, the same as "rotation"; a
// missing or unknown name leaves 0.
void Track_UpdateSubType(CSequenceBaseTrack* track) {
    track->m_subType = 0;
    if (!track->m_name) return;
    for (const ParameterName& p : kParameterNames)
        if (strcasecmp(p.name, track->m_name->c_str()) == 0) {
            track->m_subType = p.subType;
            return;
        }
}

CSequenceBaseTrack* Track_Create(int32_t type) {
    for (const TrackMaker& maker : kTrackMakers) {
        if (maker.type != type) continue;
        CSequenceBaseTrack* track = maker.make();
        // Called on the finished object, because a virtual call made from the base constructor
        // would not reach the derived class's version.
        track->InitScriptInterface();
        return track;
    }
    return nullptr;
}

// Follows one link only. A target that is found is remembered in the tag; a failed lookup is not,
// so it is tried again on the next call.
CSequenceBaseTrack* Track_GetLinkedTrack(CSequenceBaseTrack* track) {
    auto* link = static_cast<TagLink*>(track != nullptr ? track->FindTag(TRACK_TAG_LINK) : nullptr);
    if (link == nullptr) return nullptr;
    if (link->m_linkedTrackCache == nullptr) {
        CSequenceBaseTrack** found = g_Sequences.sequences.trackIdMap.FindValue(link->m_linkedTrackId);
        if (found != nullptr) {
            link->m_linkedTrackCache = *found;
            GC_WriteBarrier(track, *found);
        }
    }
    return link->m_linkedTrackCache;
}

// Returns the last track of the chain: if A links to B and B to C, the result is C. A link whose
// target cannot be found ends the chain at the track carrying it.
CSequenceBaseTrack* Track_FollowLinks(CSequenceBaseTrack* track) {
    // A track without tags has no link.
    if (track != nullptr && track->m_tags == nullptr) return track;
    // A chain longer than the number of known tracks has come back on itself.
    const int32_t most = g_Sequences.sequences.trackIdMap.Count();
    for (int32_t steps = 0; track != nullptr; ++steps) {
        CSequenceBaseTrack* linked = Track_GetLinkedTrack(track);
        if (linked == nullptr) return track;
        // Tested after the end of the chain, so a chain through all known tracks still succeeds.
        // With two known tracks linked to each other, the third pass finds steps at 2 and gives
        // null.
        if (steps >= most) return nullptr;
        track = linked;
    }
    return nullptr;
}

IKeyframeStore* Track_GetKeyframeStore(CSequenceBaseTrack* track) {
    CSequenceBaseTrack* last = Track_FollowLinks(track);
    return last != nullptr ? last->GetKeyframeStore() : nullptr;
}

// The count comes from the end of the link chain, while BuildChannel reads keys from the track's
// own store, so the two can differ in length.
int32_t Track_GetKeyframeCount(CSequenceBaseTrack* track) {
    const IKeyframeStore* store = Track_GetKeyframeStore(track);
    return store != nullptr ? store->GetKeyframeCount() : 0;
}

// Searches only the curves added by AddOwnedCurve, not the shared table. Null entries are skipped
// and the first match wins.
CAnimCurve* Track_FindOwnedCurve(CSequenceBaseTrack* track, int32_t curveId) {
    if (track == nullptr) return nullptr;
    auto found = std::find_if(track->m_ownedCurves.begin(), track->m_ownedCurves.end(),
                              [curveId](const CAnimCurve* curve) { return curve != nullptr && curve->m_id == curveId; });
    return found != track->m_ownedCurves.end() ? *found : nullptr;
}
