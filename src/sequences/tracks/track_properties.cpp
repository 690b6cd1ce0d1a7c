// The native properties of tracks and keyframes. Tracks and sub-tracks are replaced only as whole
// lists; a keyframe's channels likewise.
#include "sequences/tracks/track_properties.h"

#include "foundation/text/console.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/values/ref_array.h"
#include "script/values/value_converters.h"
#include "sequences/sequence_property_rules.h"
#include "sequences/sequence_property_tables.h"
#include "sequences/tracks/keyframe_store.h"
#include "sequences/tracks/sequence_track.h"

// Collects the checked list for the caller and leaves the tree as it is; linking is left to
// TrackList_Replace. The checks run from cheap to costly: the index, then the array and its
// entries' kind, then the parent test, which needs entries already known to be tracks.
bool Property_TakeTrackList(const RValue* value, int32_t index, const CSequenceBaseTrack* owner,
                            std::vector<CSequenceBaseTrack*>* tracks) {
    if (index != ARRAY_INDEX_NONE) {
        ReportRuntimeError("Can't currently set an individual element of the tracks property");
        return false;
    }
    std::vector<CVObjectBase*> entries;
    if (!Property_TakeObjectList(value, OBJECT_KIND_SEQUENCE_TRACK, "Invalid array passed to tracks property",
                                 "Entry %d in array passed to tracks property is not a track", &entries))
        return false;
    // Cleared only once the array has been accepted, so a refusal before this point leaves the
    // caller's vector as it was.
    tracks->clear();
    for (size_t i = 0; i < entries.size(); ++i) {
        // The cast relies on the OBJECT_KIND_SEQUENCE_TRACK check that Property_TakeObjectList was
        // asked to make; the parent test below would otherwise walk a foreign object.
        auto* track = static_cast<CSequenceBaseTrack*>(entries[i]);
        // A null owner skips the test, for a list that does not hang below a track. With an owner,
        // a track P that holds owner T is refused in T's list, since P would then lie below
        // itself.
        if (owner != nullptr && Track_IsSelfOrAncestor(track, owner)) {
            ReportRuntimeError("Entry %d in array passed to tracks property contains the track it is assigned to",
                               static_cast<int32_t>(i));
            // The vector may be partly filled here: for [A, P] with P refused, A is already in it.
            // Callers must use the tracks only after a true result.
            return false;
        }
        tracks->push_back(track);
    }
    return true;
}

namespace {

// Shared by the list getters for tracks, keyframes and channels. The two %d take the index and
// then the element count, both as int32, so a new wording has to keep that order.
constexpr const char* kTrackListRange = "trying to access index %d from an array with %d elements";

// An unchecked cast: the getters and setters below rely on being bound, through the tables at the
// end, to objects that really are tracks.
CSequenceBaseTrack* AsTrack(CVObjectBase* self) { return static_cast<CSequenceBaseTrack*>(self); }

// Tracks -----------------------------------------------------------------------------------------

void Track_SetName(CVObjectBase* self, CVObjectBase* other, RValue* result, int32_t argc, RValue** args) {
    // The index is refused before anything is written, so that a write such as name[0] changes
    // neither the name nor the sub type.
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    Property_SetField<&CSequenceBaseTrack::m_name>(self, other, result, argc, args);
    // Has to follow the write of the name, so that the sub type is worked out from the new name
    // and not the old one.
    Track_UpdateSubType(AsTrack(self));
}

// In a getter the index is args[0]; in a setter the value is args[0] and the index args[1]. Mixing
// the two up would take the assigned value for an index.
void Track_GetTraits(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (!Property_RefuseIndex(PropertyIndex(args[0]))) RValue_SetInt32(result, AsTrack(self)->m_traits);
}

// Sub-tracks are a chain through m_next and not an array, so the getter passes the first one and a
// function that steps to the next. A track without sub-tracks passes null.
void Track_GetTracks(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    Property_GetLinkedList(result, AsTrack(self)->m_firstSubTrack, [](CSequenceBaseTrack* t) { return t->m_next; },
                           PropertyIndex(args[0]), kTrackListRange);
}

// The new list is gathered in a local vector and linked in only when all of it has passed, so a
// refused assignment keeps the old sub-tracks. Both ends of the chain are handed over because both
// must match the new list.
void Track_SetTracks(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    CSequenceBaseTrack* track = AsTrack(self);
    std::vector<CSequenceBaseTrack*> tracks;
    if (!Property_TakeTrackList(args[0], PropertyIndex(args[1]), track, &tracks)) return;
    TrackList_Replace(track, &track->m_firstSubTrack, &track->m_lastSubTrack, track, tracks);
}

// The accessor is a template argument, because the property tables hold plain function pointers:
// the compiler makes one such function for each flag. The flag is given to the script as the real
// 1 or 0.
template <bool (CSequenceBaseTrack::*Is)() const>
void Track_GetTagFlag(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (!Property_RefuseIndex(PropertyIndex(args[0]))) RValue_SetReal(result, (AsTrack(self)->*Is)() ? 1 : 0);
}

template <void (CSequenceBaseTrack::*Set)(bool)>
void Track_SetTagFlag(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (!Property_RefuseIndex(PropertyIndex(args[1]))) (AsTrack(self)->*Set)(Property_ToFlag(args[0]));
}

// Asks for the linked track itself and not just for a link tag, so a link whose track cannot be
// found reads as 0.
void Track_GetLinked(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (!Property_RefuseIndex(PropertyIndex(args[0])))
        RValue_SetReal(result, Track_GetLinkedTrack(AsTrack(self)) != nullptr ? 1 : 0);
}

void Track_GetLinkedTrack(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    // The one-argument call reaches the global function of the same name. This function hides that
    // name from ordinary lookup, but the argument's type, a global class, brings it back in.
    // Changing the argument's type could break the call.
    if (!Property_RefuseIndex(PropertyIndex(args[0]))) Property_SetObjectOrNone(result, Track_GetLinkedTrack(AsTrack(self)));
}

// Gathers the keyframes in store order as base pointers, the form Property_GetList takes. The
// vector is a snapshot and owns none of them.
std::vector<CVObjectBase*> KeyframesOf(const IKeyframeStore* store) {
    std::vector<CVObjectBase*> keyframes;
    for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) keyframes.push_back(store->KeyframeAt(i));
    return keyframes;
}

void Track_GetKeyframes(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    const IKeyframeStore* store = Track_GetKeyframeStore(AsTrack(self));
    // A track without a store reads as -1, whatever the index; an empty store goes on and is read
    // as a list of 0 elements.
    if (store == nullptr) return RValue_SetReal(result, -1);
    std::vector<CVObjectBase*> keyframes = KeyframesOf(store);
    Property_GetList(result, keyframes.data(), static_cast<int32_t>(keyframes.size()), PropertyIndex(args[0]),
                     kTrackListRange);
}

void Track_SetKeyframes(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    const int32_t index = PropertyIndex(args[1]);
    IKeyframeStore* store = Track_GetKeyframeStore(AsTrack(self));
    // A missing store is reported here for a whole-list assignment only. With an element index the
    // call goes on, so KeyframeStore_AssignList has to deal with the index before it touches the
    // store.
    if (index == ARRAY_INDEX_NONE && store == nullptr) return ReportRuntimeError("Track data is corrupted");
    KeyframeStore_AssignList(store, args[0], index);
}

// One body serves both mask and subject, with the field as a template argument. The cast holds
// only for clip mask tracks, so these rows belong in no other table.
template <CSequenceBaseTrack* CSequenceClipMaskTrack::* Field>
void ClipMask_Get(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (!Property_RefuseIndex(PropertyIndex(args[0])))
        Property_SetObjectOrNone(result, static_cast<CSequenceClipMaskTrack*>(self)->*Field);
}

template <CSequenceBaseTrack* CSequenceClipMaskTrack::* Field, int32_t Type>
void ClipMask_Set(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    const RValue* value = args[0];
    // Each test makes the next one possible: the value must be an object before obj is read,
    // non-null before its kind is read, and a track before its type is read. Since null is
    // refused, a script cannot clear the field this way.
    const bool fits = RValue_Kind(value) == KIND_OBJECT && value->obj != nullptr &&
                      value->obj->m_kind == OBJECT_KIND_SEQUENCE_TRACK && AsTrack(value->obj)->m_type == Type;
    if (!fits)
        return ReportRuntimeError(Type == TRACK_TYPE_CLIP_MASK_MASK ? "Attempting to set mask track to an invalid value"
                                                                     : "Attempting to set subject track to an invalid value");
    static_cast<CSequenceClipMaskTrack*>(self)->*Field = AsTrack(value->obj);
    AsTrack(self)->SetChanged();
    // The collector is told of the new reference from this track to the other; without it, a
    // collection in progress could miss a track that is reachable only through this field.
    GC_WriteBarrier(self, value->obj);
}

// Takes modes 0 and 1. Another value, such as 2, leaves the field and the change mark alone and is
// only written to the console, so the script runs on.
void Track_SetInterpolation(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    const int32_t mode = Property_ToInt(args[0]);
    if (mode == 0 || mode == 1) {
        static_cast<CSequenceParameterTrack*>(self)->m_interpolation = mode;
        AsTrack(self)->SetChanged();
    } else {
        OutputConsole->Output("Trying to set interpolation property of track to out-of-bounds value %f\n",
                              RValue_ToReal(args[0]));
    }
}

// Keyframes --------------------------------------------------------------------------------------

void Keyframe_GetChannels(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    std::vector<CTrackKeyBase*> keys;
    static_cast<CKeyframeBase*>(self)->GetKeys(&keys);
    // The keys are copied into a second vector because a vector of derived pointers cannot be
    // passed as an array of base pointers; the copy converts them one by one.
    std::vector<CVObjectBase*> objects(keys.begin(), keys.end());
    Property_GetList(result, objects.data(), static_cast<int32_t>(objects.size()), PropertyIndex(args[0]), kTrackListRange);
}

void Keyframe_SetChannels(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (PropertyIndex(args[1]) != ARRAY_INDEX_NONE)
        return ReportRuntimeError("Can't currently set an individual element of the channels property");
    std::vector<CVObjectBase*> entries;
    if (!Property_TakeObjectList(args[0], OBJECT_KIND_TRACK_KEY, "Invalid array passed to channels property",
                                 "Entry %d in array passed to channels property is not an keyframe channel", &entries))
        return;
    auto* keyframe = static_cast<CKeyframeBase*>(self);
    std::vector<CTrackKeyBase*> keys;
    for (size_t i = 0; i < entries.size(); ++i) {
        auto* key = static_cast<CTrackKeyBase*>(entries[i]);
        // A key of another class would be read as one of this keyframe's class.
        if (key->KeyClass() != keyframe->m_keyClass)
            return ReportRuntimeError("Entry %d in array passed to channels property is not an keyframe channel",
                                      static_cast<int32_t>(i));
        keys.push_back(key);
    }
    // Reached only when all entries have passed, so one key of the wrong class leaves the
    // keyframe's old channels in place.
    keyframe->ReplaceKeys(keys);
}

} // namespace

// Ten rows of name, getter and setter, expanded at the head of each track table. A null setter
// marks a property without a write function: type, subType, linked and linkedTrack.
#define TRACK_COMMON_PROPERTIES                                                                                    \
    {"type", Property_GetField<&CSequenceBaseTrack::m_type>, nullptr},                                             \
        {"name", Property_GetField<&CSequenceBaseTrack::m_name>, Track_SetName},                                   \
        {"subType", Property_GetField<&CSequenceBaseTrack::m_subType>, nullptr},                                   \
        {"traits", Track_GetTraits, Property_SetStampedField<&CSequenceBaseTrack::m_traits>},                             \
        {"tracks", Track_GetTracks, Track_SetTracks},                                                              \
        {"visible", Track_GetTagFlag<&CSequenceBaseTrack::IsVisible>, Track_SetTagFlag<&CSequenceBaseTrack::SetVisible>}, \
        {"enabled", Track_GetTagFlag<&CSequenceBaseTrack::IsEnabled>, Track_SetTagFlag<&CSequenceBaseTrack::SetEnabled>}, \
        {"linked", Track_GetLinked, nullptr}, {"linkedTrack", Track_GetLinkedTrack, nullptr},                      \
        {"keyframes", Track_GetKeyframes, Track_SetKeyframes}

const NativeClassProperty kTrackProperties[10] = {TRACK_COMMON_PROPERTIES};

// The size is the ten common rows plus two. A row added to the macro needs all four track table
// sizes raised, or the compiler rejects the extra initializer; a size set too high would leave
// empty rows at the end.
const NativeClassProperty kClipMaskTrackProperties[12] = {
    TRACK_COMMON_PROPERTIES,
    {"mask", ClipMask_Get<&CSequenceClipMaskTrack::m_mask>,
     ClipMask_Set<&CSequenceClipMaskTrack::m_mask, TRACK_TYPE_CLIP_MASK_MASK>},
    {"subject", ClipMask_Get<&CSequenceClipMaskTrack::m_subject>,
     ClipMask_Set<&CSequenceClipMaskTrack::m_subject, TRACK_TYPE_CLIP_MASK_SUBJECT>},
};

#define PARAMETER_TRACK_PROPERTIES                                                                                 \
    TRACK_COMMON_PROPERTIES, {                                                                                     \
        "interpolation", Property_GetField<&CSequenceParameterTrack::m_interpolation>, Track_SetInterpolation      \
    }

// Both tables share a setter that casts to CSequenceParameterTrack, so they suit only classes
// derived from it.
const NativeClassProperty kColourTrackProperties[11] = {PARAMETER_TRACK_PROPERTIES};
const NativeClassProperty kRealTrackProperties[11] = {PARAMETER_TRACK_PROPERTIES};

#undef PARAMETER_TRACK_PROPERTIES
#undef TRACK_COMMON_PROPERTIES

// The four plain fields use the stamped accessors; channels needs its own pair, because its
// entries must be checked against the keyframe's key class.
const NativeClassProperty kKeyframeProperties[5] = {
    PROPERTY_STAMPED_FIELD("frame", &CKeyframeBase::m_frame),
    PROPERTY_STAMPED_FIELD("length", &CKeyframeBase::m_length),
    PROPERTY_STAMPED_FIELD("stretch", &CKeyframeBase::m_stretch),
    PROPERTY_STAMPED_FIELD("disabled", &CKeyframeBase::m_disabled),
    {"channels", Keyframe_GetChannels, Keyframe_SetChannels},
};
