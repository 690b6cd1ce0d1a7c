// The sequence built-ins of tracks, keyframes and keys: new ones for scripts to fill, and what a
// track holds, by struct or track number.
#include "data/ds/text/async_maps.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"
#include "sequences/builtins_sequence.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"

// An object of another kind, or a null one, gives null and is not tried as a number. Any other
// value is read as a track number and looked up in the id map. An unknown number gives null as
// well, so callers test the track before using it.
CSequenceBaseTrack* GetTrackArgument(const RValue* args, int32_t i) {
    const RValue* value = &args[i];
    if (RValue_Kind(value) == KIND_OBJECT)
        return value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_SEQUENCE_TRACK
                   ? static_cast<CSequenceBaseTrack*>(value->obj)
                   : nullptr;
    CSequenceBaseTrack** found = g_Sequences.sequences.trackIdMap.FindValue(ArgGetInt32(args, i));
    return found != nullptr ? *found : nullptr;
}

namespace {

// The key types scripts name (a track type, or 15 and 16 for message and moment keys) with what
// makes a keyframe and a key of each.
struct KeyMaker {
    int32_t type;
    CKeyframeBase* (*keyframe)();
    CTrackKeyBase* (*key)();
};

// A constructor has no address to keep in a table, so these templates give each key class a plain
// function that returns the shared base.
template <typename Key>
CKeyframeBase* NewKeyframe() {
    return new Keyframe<Key>();
}

template <typename Key>
CTrackKeyBase* NewKey() {
    return new Key();
}

// The key class is named once for both makers, so a keyframe and a key made for the same type fit
// each other.
#define KEY_MAKER(type, Key) {type, NewKeyframe<Key>, NewKey<Key>}

// A type without an entry here is refused by both sequencekeyframe_new and
// sequencekeyframedata_new. Each type needs one entry only, as the first match is taken.
constexpr KeyMaker kKeyMakers[] = {
    KEY_MAKER(TRACK_TYPE_GRAPHIC, CGraphicTrackKey),
    KEY_MAKER(TRACK_TYPE_AUDIO, CAudioTrackKey),
    KEY_MAKER(TRACK_TYPE_REAL, CRealTrackKey),
    KEY_MAKER(TRACK_TYPE_COLOUR, CColorTrackKey),
    KEY_MAKER(TRACK_TYPE_BOOL, CBoolTrackKey),
    KEY_MAKER(TRACK_TYPE_STRING, CStringTrackKey),
    KEY_MAKER(TRACK_TYPE_SEQUENCE, CSequenceTrackKey),
    KEY_MAKER(TRACK_TYPE_SPRITE_FRAMES, CSpriteFramesTrackKey),
    KEY_MAKER(TRACK_TYPE_INSTANCE, CInstanceTrackKey),
    KEY_MAKER(15, CMessageEventKey),
    KEY_MAKER(16, CMomentEventKey),
    KEY_MAKER(TRACK_TYPE_TEXT, CTextTrackKey),
};

#undef KEY_MAKER

const KeyMaker* FindKeyMaker(int32_t type) {
    for (const KeyMaker& maker : kKeyMakers)
        if (maker.type == type) return &maker;
    return nullptr;
}

// What a keyframe of each track type adds to its description, after "key", "length", "stretch"
// and "disabled": a map of 5 entries and the key's values.
int32_t DescribeKeyframe(const CSequenceBaseTrack* track, const CKeyframeBase* keyframe) {
    const double frame = keyframe->m_frame, length = keyframe->m_length;
    const double stretch = keyframe->m_stretch ? 1 : 0, disabled = keyframe->m_disabled ? 1 : 0;
    // Only the first key is described: the values of a keyframe's other channels do not appear in
    // the map.
    const CTrackKeyBase* key = keyframe->FirstKey();
// Each entry is a name, a number and a text; numbers come with a null text. The count given to
// CreateDsMap must cover these four entries and the type's own, as in 4 + 3 = 7 for audio and 4 +
// 5 = 9 for text.
#define COMMON "key", frame, nullptr, "length", length, nullptr, "stretch", stretch, nullptr, "disabled", disabled, nullptr
    // A key of another class than the track's is described as none.
    auto as = [key](int32_t keyClass) { return key != nullptr && key->KeyClass() == keyClass ? key : nullptr; };
    switch (track->m_type) {
    case TRACK_TYPE_GRAPHIC: {
        // A null stays null through the cast, so testing k alone decides between the key's value
        // and the default, here and in the cases below.
        const auto* k = static_cast<const CGraphicTrackKey*>(as(TRACK_KEY_GRAPHIC));
        return CreateDsMap(5, COMMON, "sprite_index", k ? static_cast<double>(k->m_spriteIndex) : -1.0, nullptr);
    }
    case TRACK_TYPE_AUDIO: {
        const auto* k = static_cast<const CAudioTrackKey*>(as(TRACK_KEY_AUDIO));
        return CreateDsMap(7, COMMON, "sound_index", k ? static_cast<double>(k->m_soundIndex) : -1.0, nullptr,
                           "emitter_index", k ? static_cast<double>(k->m_emitterIndex) : -1.0, nullptr, "mode",
                           k ? static_cast<double>(k->m_playbackMode) : 0.0, nullptr);
    }
    case TRACK_TYPE_REAL: {
        const auto* k = static_cast<const CRealTrackKey*>(as(TRACK_KEY_REAL));
        // Stays -1 unless the key names a curve that can be found, among the track's own or in the
        // curve table.
        double curve = -1;
        if (k != nullptr && k->m_curveEmbedded != 0 && k->m_embeddedCurve != nullptr) {
            // An embedded curve is known by the id it has among the track's own.
            const CAnimCurve* owned =
                Track_FindOwnedCurve(const_cast<CSequenceBaseTrack*>(track), k->m_embeddedCurve->m_id);
            // A curve the track does not own is given as -1, since a script could not find its id
            // in what sequence_track_get_animcurves lists.
            curve = owned != nullptr ? owned->m_id : -1;
        } else if (k != nullptr && g_Sequences.curves.GetCurve(k->m_curve) != nullptr) {
            // The index is given only after the table has confirmed it, so a stale one reads as
            // -1.
            curve = k->m_curve;
        }
        return CreateDsMap(6, COMMON, "value", k ? static_cast<double>(k->m_value) : 0.0, nullptr, "curve_index", curve,
                           nullptr);
    }
    case TRACK_TYPE_COLOUR: {
        const auto* k = static_cast<const CColorTrackKey*>(as(TRACK_KEY_COLOUR));
        return CreateDsMap(5, COMMON, "value", k ? static_cast<double>(k->m_colour) : 0.0, nullptr);
    }
    case TRACK_TYPE_BOOL: {
        const auto* k = static_cast<const CBoolTrackKey*>(as(TRACK_KEY_BOOL));
        return CreateDsMap(5, COMMON, "value", k && k->m_value ? 1.0 : 0.0, nullptr);
    }
    case TRACK_TYPE_STRING: {
        const auto* k = static_cast<const CStringTrackKey*>(as(TRACK_KEY_STRING));
        // A missing key or text still makes an entry, with an empty text.
        const char* text = k != nullptr && k->m_value ? k->m_value->c_str() : "";
        return CreateDsMap(5, COMMON, "value", 0.0, text);
    }
    case TRACK_TYPE_SEQUENCE: {
        const auto* k = static_cast<const CSequenceTrackKey*>(as(TRACK_KEY_SEQUENCE));
        return CreateDsMap(5, COMMON, "sequence_index", k ? static_cast<double>(k->m_sequence) : -1.0, nullptr);
    }
    case TRACK_TYPE_INSTANCE: {
        const auto* k = static_cast<const CInstanceTrackKey*>(as(TRACK_KEY_INSTANCE));
        return CreateDsMap(5, COMMON, "object_index", k ? static_cast<double>(k->m_objectIndex) : -1.0, nullptr);
    }
    case TRACK_TYPE_TEXT: {
        const auto* k = static_cast<const CTextTrackKey*>(as(TRACK_KEY_TEXT));
        const char* text = k != nullptr && k->m_text ? k->m_text->c_str() : "";
        // The vertical alignment is the second byte of the packed field: 0x0201 gives 2.
        return CreateDsMap(9, COMMON, "text", 0.0, text, "wrap", k && k->m_wrap ? 1.0 : 0.0, nullptr, "alignmentV",
                           k ? static_cast<double>((k->m_alignment >> 8) & 0xFF) : 0.0, nullptr, "alignmentH",
                           k ? static_cast<double>(k->AlignmentH()) : 0.0, nullptr, "font_index",
                           k ? static_cast<double>(k->m_fontIndex) : -1.0, nullptr);
    }
    // Other types, sprite-frames tracks among them, have no map. The script then gets -1, the same
    // answer as for a keyframe that is not there.
    default:
        return -1;
    }
#undef COMMON
}

} // namespace

BUILTIN(F_SequenceTrackNew, 1) {
    // Set before anything can fail, so that an early return leaves the script a plain -1. The
    // built-ins below start the same way, two of them with 0.
    RValue_SetReal(result, -1);
    // A captured count error goes on with the first argument.
    Builtin_HasArguments(argc, 1, 1, "sequencetrack_new() - requires a type parameter");
    CSequenceBaseTrack* track = Track_Create(ArgGetInt32(args, 0));
    if (track == nullptr) return ReportRuntimeError("Unsupported track type");
    // The new track gets its keyframe store here, before a script can see it.
    track->EnsureKeyframeStore();
    RValue_SetObject(result, track);
}

BUILTIN(F_SequenceTrackGetName, 1) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 1, 1, "sequence_track_get_name() - wrong number of arguments")) return;
    // An unnamed track gives an empty text, which tells it apart from an unknown track's -1.
    if (const CSequenceBaseTrack* track = GetTrackArgument(args, 0))
        RValue_SetString(result, track->m_name ? track->m_name->c_str() : "");
}

BUILTIN(F_SequenceTrackGetType, 1) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 1, 1, "sequence_track_get_type() - wrong number of arguments")) return;
    if (const CSequenceBaseTrack* track = GetTrackArgument(args, 0)) RValue_SetReal(result, track->m_type);
}

BUILTIN(F_SequenceTrackGetTracks, 1) {
    RValue_SetReal(result, 0);
    if (!Builtin_HasArguments(argc, 1, 1)) return;
    const CSequenceBaseTrack* track = GetTrackArgument(args, 0);
    if (track == nullptr) return;
    std::vector<int32_t> ids;
    // Lists the direct sub-tracks only, by track number and in list order. A script goes deeper by
    // calling again with one of the numbers. An unknown track has already returned with 0.
    for (const CSequenceBaseTrack* sub = track->m_firstSubTrack; sub != nullptr; sub = sub->m_next)
        ids.push_back(sub->m_trackId);
    SetNumberArray(result, ids);
}

BUILTIN(F_SequenceTrackGetAnimcurves, 1) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 1, 1, "sequence_track_get_animcurves() - wrong number of arguments")) return;
    const CSequenceBaseTrack* track = GetTrackArgument(args, 0);
    if (track == nullptr) return;
    std::vector<int32_t> ids;
    // Null entries are passed over, so a place in the script's array need not be the same place in
    // m_ownedCurves.
    for (const CAnimCurve* curve : track->m_ownedCurves)
        if (curve != nullptr) ids.push_back(curve->m_id);
    SetNumberArray(result, ids);
}

BUILTIN(F_SequenceTrackGetNumkeyframes, 1) {
    RValue_SetReal(result, 0);
    if (!Builtin_HasArguments(argc, 1, 1, "sequence_track_get_numkeyframes() - wrong number of arguments")) return;
    if (CSequenceBaseTrack* track = GetTrackArgument(args, 0)) RValue_SetReal(result, Track_GetKeyframeCount(track));
}

BUILTIN(F_SequenceTrackGetKeyframe, 2) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 2, 2, "sequence_track_get_keyframe() - wrong number of arguments")) return;
    CSequenceBaseTrack* track = GetTrackArgument(args, 0);
    const int32_t index = ArgGetInt32(args, 1);
    // The track is tested first, as the count is taken from it. A count of 0 refuses every index,
    // so the store below is asked only for a keyframe within its range.
    if (track == nullptr || index < 0 || index >= Track_GetKeyframeCount(track)) return;
    const CKeyframeBase* keyframe = Track_GetKeyframeStore(track)->KeyframeAt(index);
    // The script gets the number of a map newly made by this call, not a view of the keyframe:
    // changing the map does not change the track.
    if (keyframe != nullptr) RValue_SetReal(result, DescribeKeyframe(track, keyframe));
}

BUILTIN(F_SequenceKeyframeNew, 1) {
    RValue_SetReal(result, -1);
    // A captured count error goes on with the first argument.
    Builtin_HasArguments(argc, 1, 1, "sequencekeyframe_new() - requires a type parameter");
    // The types accepted are those of kKeyMakers, not those of Track_Create, so 15 and 16 work
    // here.
    const KeyMaker* maker = FindKeyMaker(ArgGetInt32(args, 0));
    if (maker == nullptr) return ReportRuntimeError("Unsupported keyframe type");
    RValue_SetObject(result, maker->keyframe());
}

BUILTIN(F_SequenceKeyframedataNew, 1) {
    RValue_SetReal(result, -1);
    // A captured count error goes on with the first argument.
    Builtin_HasArguments(argc, 1, 1, "sequencekeyframedata_new() - requires a type parameter");
    const KeyMaker* maker = FindKeyMaker(ArgGetInt32(args, 0));
    if (maker == nullptr) return ReportRuntimeError("Unsupported keyframe type");
    // Makes the key alone; it belongs to no keyframe until a script puts it in one.
    RValue_SetObject(result, maker->key());
}
