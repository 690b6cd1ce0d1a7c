// The SEQN chunk's reader. Body: a word not read, the sequence count, then one package offset per
// sequence. Inside a sequence record everything follows back to back, so one cursor walks it: the
// head (name, play mode, speed and its unit, length, origin as two integers, volume), the message
// keyframes, the tracks, the event-method entries and the moment keyframes. A track record: model
// name (two characters of prefix, then the model), name, parameter, traits, creation flag, the tag,
// owned-resource and sub-track counts, the tags, the owned resources (an embedded curve follows
// each "VTAnimCurve"), the sub-tracks, and then its key section, which starts on a multiple of 4
// from the start of the package. A keyframe record: frame, length, stretch, disabled, the key count
// and the keys of the store's class, each starting with its channel.
#include "sequences/sequence_chunk.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "script/gc/collector.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "sequences/curves/anim_curve_chunk.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"

namespace {

constexpr const char* kSequenceChunk = "SEQN";
constexpr uint32_t kSequenceHead = 36; // up to and including the message keyframe count
constexpr uint32_t kTrackHead = 32;
constexpr uint32_t kKeyframeHead = 20;
// Sub-tracks are read recursively; a package nesting them deeper than this is taken as damaged.
constexpr int32_t kDeepestTrack = 256;

// A cursor through one sequence record: every read checks that its bytes lie inside the chunk, and
// every message names the chunk, the place (`where`) and the field.
class Cursor {
public:
    Cursor(const char* chunk, const uint8_t* body, uint32_t length, uint64_t at)
        : m_chunk(chunk), m_body(body), m_length(length), at(at) {}

    const uint8_t* Take(uint64_t bytes, const char* field) {
        const std::string what = std::string(field) + " of " + where;
        const uint8_t* p = Chunk_CheckRecord(m_chunk, m_body, m_length, at, bytes, what.c_str());
        if (p != nullptr) at += bytes;
        return p;
    }
    bool I32(const char* field, int32_t* out) {
        const uint8_t* p = Take(4, field);
        if (p != nullptr) *out = static_cast<int32_t>(Package_ReadU32(p));
        return p != nullptr;
    }
    bool U32(const char* field, uint32_t* out) {
        const uint8_t* p = Take(4, field);
        if (p != nullptr) *out = Package_ReadU32(p);
        return p != nullptr;
    }
    bool F32(const char* field, float* out) {
        const uint8_t* p = Take(4, field);
        if (p != nullptr) *out = Package_ReadF32(p);
        return p != nullptr;
    }
    // A count, which may not be negative.
    bool Count(const char* field, int32_t* out) {
        if (!I32(field, out)) return false;
        if (*out >= 0) return true;
        Game_ReportLoadError("Damaged game package: the %s chunk's %s of %s is negative (%d)\n", m_chunk, field,
                             where.c_str(), *out);
        return false;
    }
    // A text offset read at the cursor: 0 leaves the text absent.
    bool Text(const char* field, std::optional<std::string>* text) {
        uint32_t offset = 0;
        if (!U32(field, &offset)) return false;
        return TextAt(offset, field, text);
    }
    bool TextAt(uint32_t offset, const char* field, std::optional<std::string>* text) const {
        const std::string what = std::string("the ") + m_chunk + " chunk's " + field + " of " + where;
        const char* found = nullptr;
        if (!Package_CheckText(offset, what.c_str(), &found)) return false;
        if (found != nullptr) *text = found;
        return true;
    }
    // Up to the next multiple of 4 from the start of the package.
    void Align() { at = (at + 3) & ~uint64_t{3}; }
    const char* Chunk() const { return m_chunk; }
    const uint8_t* Body() const { return m_body; }
    uint32_t Length() const { return m_length; }

private:
    const char* m_chunk;
    const uint8_t* m_body;
    uint32_t m_length;

public:
    uint64_t at;
    std::string where;
};

// A scope that names a part of the record in the messages, and names its parent again when it ends.
class Place {
public:
    Place(Cursor& c, const std::string& name) : m_cursor(c), m_outer(c.where) { c.where = name + " of " + m_outer; }
    ~Place() { m_cursor.where = m_outer; }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

private:
    Cursor& m_cursor;
    std::string m_outer;
};

// An embedded curve record (a word not read, the channel count, the channel records); in the curve
// table or stand-alone.
CAnimCurve* AnimCurve_LoadEmbedded(Cursor& c, bool enterIntoTable) {
    int32_t channels = 0;
    if (c.Take(4, "curve record") == nullptr || !c.Count("curve's channel count", &channels)) return nullptr;
    const std::string owner = "the curve of " + c.where;
    // (Before the curve is made: a count no chunk could hold would ask for its array first.)
    if (!AnimCurve_ChannelsFit(c.Chunk(), c.Body(), c.Length(), c.at, channels, owner.c_str())) return nullptr;
    CAnimCurve* curve = enterIntoTable ? g_Sequences.curves.CreateCurve() : new CAnimCurve();
    if (curve == nullptr) return nullptr;
    curve->m_channels.assign(static_cast<size_t>(channels), nullptr);
    curve->SetChanged();
    for (int32_t i = 0; i < channels; ++i) {
        c.at = AnimCurve_ReadChannel(c.Chunk(), c.Body(), c.Length(), c.at, i, owner.c_str(), curve);
        if (c.at == 0) return nullptr;
    }
    return curve;
}

// The key records: the channel, then the words of each class.
bool ReadKey(Cursor& c, CMessageEventKey* key) {
    int32_t n = 0;
    if (!c.Count("message count", &n)) return false;
    key->m_events.clear();
    for (int32_t i = 0; i < n; ++i) {
        std::optional<std::string> text;
        if (!c.Text("message text", &text)) return false;
        key->m_events.push_back(text.value_or(""));
    }
    return true;
}

// The name offset follows only a positive count, and never more than one.
bool ReadKey(Cursor& c, CMomentEventKey* key) {
    int32_t n = 0;
    if (!c.I32("moment's name count", &n)) return false;
    return n <= 0 || c.Text("moment's function name", &key->m_eventName);
}

bool ReadKey(Cursor& c, CGraphicTrackKey* key) { return c.I32("sprite index", &key->m_spriteIndex); }

bool ReadKey(Cursor& c, CAudioTrackKey* key) {
    return c.I32("sound index", &key->m_soundIndex) && c.I32("emitter index", &key->m_emitterIndex) &&
           c.I32("playback mode", &key->m_playbackMode);
}

template <int32_t Class>
bool ReadCurveOfKey(Cursor& c, CCurveTrackKey<Class>* key) {
    uint32_t embedded = 0;
    if (!c.U32("curve flag", &embedded) || !c.I32("curve index", &key->m_curve)) return false;
    key->m_curveEmbedded = static_cast<int32_t>(embedded);
    if (embedded == 0) return true;
    key->m_embeddedCurve = AnimCurve_LoadEmbedded(c, false);
    if (key->m_embeddedCurve == nullptr) return false;
    GC_WriteBarrier(key, key->m_embeddedCurve);
    return true;
}

bool ReadKey(Cursor& c, CRealTrackKey* key) { return c.F32("value", &key->m_value) && ReadCurveOfKey(c, key); }

bool ReadKey(Cursor& c, CColorTrackKey* key) { return c.U32("colour", &key->m_colour) && ReadCurveOfKey(c, key); }

// Only the low byte holds the value.
bool ReadKey(Cursor& c, CBoolTrackKey* key) {
    uint32_t word = 0;
    if (!c.U32("value", &word)) return false;
    key->m_value = (word & 0xFF) != 0;
    return true;
}

bool ReadKey(Cursor& c, CStringTrackKey* key) { return c.Text("value text", &key->m_value); }

bool ReadKey(Cursor& c, CSequenceTrackKey* key) { return c.I32("sequence index", &key->m_sequence); }

bool ReadKey(Cursor& c, CSpriteFramesTrackKey* key) { return c.I32("image index", &key->m_imageIndex); }

bool ReadKey(Cursor& c, CInstanceTrackKey* key) { return c.I32("object index", &key->m_objectIndex); }

// Wrapping is on for exactly 1.
bool ReadKey(Cursor& c, CTextTrackKey* key) {
    uint32_t wrap = 0;
    if (!c.Text("text", &key->m_text) || !c.U32("wrap", &wrap) || !c.I32("alignment", &key->m_alignment) ||
        !c.I32("font index", &key->m_fontIndex))
        return false;
    key->m_wrap = wrap == 1;
    return true;
}

// How the frames of a sequence's own event keyframes are read: a frame a hair below the end is the
// end, and their length is 0.
struct EventFrames {
    bool on = false;
    float length = 0;
};

// K keyframe records into the store. A keyframe at a frame the store has already is dropped with
// its keys. The keyframes of a real track reference the curves their keys name by index.
template <typename Key>
bool ReadKeyframes(Cursor& c, CKeyFrameStore<Key>* store, EventFrames events) {
    int32_t count = 0;
    if (!c.Count("keyframe count", &count)) return false;
    for (int32_t k = 0; k < count; ++k) {
        Place place(c, "keyframe " + std::to_string(k));
        const uint8_t* head = c.Take(kKeyframeHead, "keyframe record");
        if (head == nullptr) return false;
        float frame = Package_ReadF32(head);
        float length = Package_ReadF32(head + 4);
        const bool stretch = Package_ReadU32(head + 8) != 0;
        const bool disabled = Package_ReadU32(head + 12) != 0;
        const auto keys = static_cast<int32_t>(Package_ReadU32(head + 16));
        if (keys < 0) {
            Game_ReportLoadError("Damaged game package: the %s chunk's key count of %s is negative (%d)\n",
                                 c.Chunk(), c.where.c_str(), keys);
            return false;
        }
        if (events.on) {
            if (events.length > frame && frame > events.length - 0.0002f) frame = events.length;
            length = 0;
        }
        std::map<int32_t, Key*> channels;
        for (int32_t i = 0; i < keys; ++i) {
            Place keyPlace(c, "key " + std::to_string(i));
            auto* key = new Key();
            if (!c.I32("channel", &key->m_channel) || !ReadKey(c, key)) return false;
            channels[key->m_channel] = key;
        }
        Keyframe<Key>* keyframe = store->AddKeyframe(frame, length, stretch, disabled, std::move(channels));
        if constexpr (std::is_same_v<Key, CRealTrackKey>) {
            if (keyframe != nullptr)
                for (const auto& [channel, key] : keyframe->m_channels)
                    if (CAnimCurve* curve = g_Sequences.curves.GetCurve(key->m_curve)) GC_WriteBarrier(store, curve);
        }
    }
    return true;
}

// The key section of a typed track, into the store its link leads to when the linked track is known
// already, else into its own.
template <typename Track>
bool ReadKeySection(Cursor& c, CSequenceBaseTrack* base) {
    using Key = typename Track::KeyType;
    auto* track = static_cast<Track*>(base);
    c.Align();
    CKeyFrameStore<Key>* store = track->EnsureKeyframes();
    if (Track_GetLinkedTrack(track) != nullptr) {
        IKeyframeStore* linked = Track_GetKeyframeStore(track);
        if (linked != nullptr && linked->m_keyClass != Key::kKeyClass) {
            Game_ReportLoadError("Damaged game package: the %s chunk's link of %s names a track of another kind\n",
                                 c.Chunk(), c.where.c_str());
            return false;
        }
        if (linked != nullptr) store = static_cast<CKeyFrameStore<Key>*>(linked);
    }
    if constexpr (std::is_base_of_v<CSequenceParameterTrack, Track>) {
        if (!c.I32("interpolation", &track->m_interpolation)) return false;
    }
    return ReadKeyframes(c, store, EventFrames{});
}

struct TrackModel {
    const char* model;
    int32_t type;
    bool (*readKeys)(Cursor& c, CSequenceBaseTrack* track); // null: no key section
};

constexpr TrackModel kTrackModels[] = {
    {"GraphicTrack", TRACK_TYPE_GRAPHIC, ReadKeySection<CSequenceGraphicTrack>},
    {"AudioTrack", TRACK_TYPE_AUDIO, ReadKeySection<CSequenceAudioTrack>},
    {"RealTrack", TRACK_TYPE_REAL, ReadKeySection<CSequenceRealTrack>},
    {"ColourTrack", TRACK_TYPE_COLOUR, ReadKeySection<CSequenceColorTrack>},
    {"BoolTrack", TRACK_TYPE_BOOL, ReadKeySection<CSequenceBoolTrack>},
    {"StringTrack", TRACK_TYPE_STRING, ReadKeySection<CSequenceStringTrack>},
    {"SequenceTrack", TRACK_TYPE_SEQUENCE, ReadKeySection<CSequenceSequenceTrack>},
    {"ClipMaskTrack", TRACK_TYPE_CLIP_MASK, nullptr},
    {"ClipMask_Mask", TRACK_TYPE_CLIP_MASK_MASK, nullptr},
    {"ClipMask_Subject", TRACK_TYPE_CLIP_MASK_SUBJECT, nullptr},
    {"GroupTrack", TRACK_TYPE_GROUP, nullptr},
    {"SpriteFramesTrack", TRACK_TYPE_SPRITE_FRAMES, ReadKeySection<CSequenceSpriteFramesTrack>},
    {"InstanceTrack", TRACK_TYPE_INSTANCE, ReadKeySection<CSequenceInstanceTrack>},
    {"TextTrack", TRACK_TYPE_TEXT, ReadKeySection<CSequenceTextTrack>},
};

// The model of a track record: its name after the two prefix characters. Without a model the
// record's end cannot be found, so none is damage.
const TrackModel* ReadModel(Cursor& c) {
    std::optional<std::string> name;
    if (!c.Text("model name", &name)) return nullptr;
    if (name && name->size() > 2)
        for (const TrackModel& model : kTrackModels)
            if (name->compare(2, std::string::npos, model.model) == 0) return &model;
    if (!name)
        Game_ReportLoadError("Damaged game package: the %s chunk's model name of %s is missing (offset 0)\n",
                             c.Chunk(), c.where.c_str());
    else
        Game_ReportLoadError("Damaged game package: the %s chunk's model name of %s is \"%s\", which names no "
                             "track model\n",
                             c.Chunk(), c.where.c_str(), name->c_str());
    return nullptr;
}

CSequenceBaseTrack* CSequenceTrack_Load(Cursor& c, int32_t depth) {
    if (depth > kDeepestTrack) {
        Game_ReportLoadError("Damaged game package: the %s chunk's tracks nest deeper than %d at %s\n", c.Chunk(),
                             kDeepestTrack, c.where.c_str());
        return nullptr;
    }
    const uint64_t start = c.at;
    const TrackModel* model = ReadModel(c);
    if (model == nullptr) return nullptr;
    c.at = start + 4;
    const uint8_t* head = c.Take(kTrackHead - 4, "track record");
    if (head == nullptr) return nullptr;
    CSequenceBaseTrack* track = Track_Create(model->type);
    c.at = start + 4;
    uint32_t creation = 0;
    int32_t tags = 0, resources = 0, subTracks = 0;
    if (!c.Text("name", &track->m_name) || !c.I32("parameter", &track->m_subType) || !c.I32("traits", &track->m_traits) ||
        !c.U32("creation flag", &creation) || !c.Count("tag count", &tags) || !c.Count("owned-resource count", &resources) ||
        !c.Count("sub-track count", &subTracks))
        return nullptr;
    track->m_creationTrack = creation != 0;
    for (int32_t i = 0; i < tags; ++i) {
        int32_t kind = 0, linked = 0;
        if (!c.I32("tag kind", &kind)) return nullptr;
        if (kind == TRACK_TAG_LINK) {
            if (!c.I32("linked track", &linked)) return nullptr;
            track->AddTag(new TagLink(linked));
        } else if (kind == TRACK_TAG_INVISIBLE) {
            track->AddTag(new TagInvisible());
        } else if (kind == TRACK_TAG_DISABLE) {
            track->AddTag(new TagDisable());
        }
    }
    for (int32_t i = 0; i < resources; ++i) {
        Place place(c, "owned resource " + std::to_string(i));
        std::optional<std::string> type;
        if (!c.Text("type name", &type)) return nullptr;
        if (type != "VTAnimCurve") continue;
        CAnimCurve* curve = AnimCurve_LoadEmbedded(c, true);
        if (curve == nullptr) return nullptr;
        track->AddOwnedCurve(curve);
    }
    for (int32_t i = 0; i < subTracks; ++i) {
        Place place(c, "sub-track " + std::to_string(i));
        CSequenceBaseTrack* sub = CSequenceTrack_Load(c, depth + 1);
        if (sub == nullptr) return nullptr;
        track->AddSubTrack(sub);
    }
    if (model->readKeys != nullptr && !model->readKeys(c, track)) return nullptr;
    return track;
}

bool ReadEventMethods(Cursor& c, CSequence* sequence) {
    int32_t count = 0;
    if (!c.Count("event-method count", &count)) return false;
    sequence->m_eventMethodCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        Place place(c, "event method " + std::to_string(i));
        int32_t index = 0;
        std::optional<std::string> name;
        if (!c.I32("event index", &index) || !c.Text("function name", &name)) return false;
        if (!name || name->empty()) continue;
        ++sequence->m_eventMethodCount;
        sequence->AddEventMethod(index, name->c_str());
    }
    return true;
}

} // namespace

bool CSequence::LoadFromChunk(const char* chunk, const uint8_t* body, uint32_t length, uint64_t record,
                              const std::string& where) {
    CSequence* sequence = this;
    Cursor c(chunk, body, length, record);
    c.where = where;
    const uint8_t* head = c.Take(kSequenceHead, "record");
    if (head == nullptr) return false;
    c.at = record;
    int32_t xorigin = 0, yorigin = 0;
    if (!c.Text("name", &sequence->m_name)) return false;
    sequence->m_loopmode = static_cast<int32_t>(Package_ReadU32(head + 4));
    sequence->m_playbackSpeed = Package_ReadF32(head + 8);
    sequence->m_playbackSpeedType = static_cast<int32_t>(Package_ReadU32(head + 12));
    sequence->m_length = Package_ReadF32(head + 16);
    xorigin = static_cast<int32_t>(Package_ReadU32(head + 20));
    yorigin = static_cast<int32_t>(Package_ReadU32(head + 24));
    sequence->m_xorigin = static_cast<float>(xorigin);
    sequence->m_yorigin = static_cast<float>(yorigin);
    sequence->m_volume = Package_ReadF32(head + 28);
    c.at = record + 32;
    const EventFrames events{true, sequence->m_length};
    {
        Place place(c, "the message keyframes");
        if (!ReadKeyframes(c, sequence->m_messageEventKeyframes, events)) return false;
    }
    int32_t tracks = 0;
    if (!c.Count("track count", &tracks)) return false;
    for (int32_t i = 0; i < tracks; ++i) {
        Place place(c, "track " + std::to_string(i));
        CSequenceBaseTrack* track = CSequenceTrack_Load(c, 0);
        if (track == nullptr) return false;
        sequence->AddTrack(track);
    }
    if (!ReadEventMethods(c, sequence)) return false;
    Place place(c, "the moment keyframes");
    return ReadKeyframes(c, sequence->m_momentKeyframes, events);
}

bool Sequence_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    if (!Chunk_CheckSize(kSequenceChunk, length, 8, "the sequence count")) return false;
    const auto count = static_cast<int32_t>(Package_ReadU32(body + 4));
    if (count < 0) {
        Game_ReportLoadError("Damaged game package: the SEQN chunk's sequence count is negative (%d)\n", count);
        return false;
    }
    char what[64];
    std::snprintf(what, sizeof what, "the offset list of %d sequences", count);
    if (!Chunk_CheckSize(kSequenceChunk, length, 8 + 4ull * static_cast<uint64_t>(count), what)) return false;
    for (int32_t i = 0; i < count; ++i) {
        CSequence* sequence = g_Sequences.sequences.CreateSequence();
        if (sequence == nullptr) return false;
        sequence->m_fromPackage = true;
        // A record offset of 0 leaves the sequence as it was made.
        const uint32_t record = Package_ReadU32(body + 8 + 4ull * static_cast<uint64_t>(i));
        if (record != 0 && !sequence->LoadFromChunk(kSequenceChunk, body, length, record, "sequence " + std::to_string(i))) return false;
    }
    return true;
}
