/*
 * Ties each sequence script class number to its names and property table, and sets objects up from
 * that data. SequenceClass_OfKey turns a key class into a script class number, which
 * SequenceClass_Setup uses to pick both the table row and the prototype slot in g_Sequences. Both
 * arrays are constant and indexed directly, so their order is part of their meaning.
 */
#include "sequences/sequence_script_classes.h"

#include <iterator>

#include "script/gc/plain_object.h"
#include "sequences/sequence_property_tables.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/track_keys.h"

namespace {

struct ScriptClass {
    const char* name;
    const char* prototypeName;
    const NativeClassProperty* properties;
    int32_t propertyCount;
};

// The count comes from the bound declared for the table in sequence_property_tables.h, so that
// bound must be visible here and a plain pointer would not compile.
#define CLASS(name, prototype, table) {name, prototype, table, static_cast<int32_t>(std::size(table))}

// Rows follow the order of SequenceScriptClass, which indexes them. Too many rows fail to compile,
// but a missing one leaves a row of null pointers at the end, and a swapped pair gives objects the
// wrong members.
constexpr ScriptClass kClasses[SEQUENCE_CLASS_COUNT] = {
    CLASS("Sequence", "SequencePrototype", kSequenceProperties),
    CLASS("SequenceInstance", "SequenceInstancePrototype", kSequenceInstanceProperties),
    CLASS("SequenceTrack", "SequenceTrackPrototype", kTrackProperties),
    CLASS("SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", kClipMaskTrackProperties),
    CLASS("SequenceColourTrack", "SequenceColourPrototype", kColourTrackProperties),
    CLASS("SequenceRealTrack", "SequenceRealTrackPrototype", kRealTrackProperties),
    CLASS("SequenceKeyframe", "SequenceKeyframePrototype", kKeyframeProperties),
    CLASS("SequenceEvalNode", "SequenceEvalNodePrototype", kEvalNodeProperties),
    CLASS("SequenceKeyframeData", "SequenceKeyframeDataPrototype", kKeyDataProperties),
    CLASS("SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", kGraphicKeyProperties),
    CLASS("SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", kAudioKeyProperties),
    CLASS("SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", kRealKeyProperties),
    CLASS("SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", kColourKeyProperties),
    CLASS("SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", kBoolKeyProperties),
    CLASS("SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", kStringKeyProperties),
    CLASS("SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", kSequenceKeyProperties),
    CLASS("SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype", kSpriteFramesKeyProperties),
    CLASS("SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", kInstanceKeyProperties),
    CLASS("SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype", kTextKeyProperties),
    CLASS("SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype", kMessageEventKeyProperties),
};

#undef CLASS

// Indexed by key class number. An entry left out at the end would be 0, which is
// SEQUENCE_CLASS_SEQUENCE and not the key base.
constexpr int32_t kKeyClasses[TRACK_KEY_CLASS_COUNT] = {
    SEQUENCE_CLASS_GRAPHIC_KEY,       SEQUENCE_CLASS_AUDIO_KEY,    SEQUENCE_CLASS_REAL_KEY,
    SEQUENCE_CLASS_COLOUR_KEY,        SEQUENCE_CLASS_BOOL_KEY,     SEQUENCE_CLASS_STRING_KEY,
    SEQUENCE_CLASS_SEQUENCE_KEY,      SEQUENCE_CLASS_SPRITE_FRAMES_KEY, SEQUENCE_CLASS_INSTANCE_KEY,
    SEQUENCE_CLASS_TEXT_KEY,          SEQUENCE_CLASS_MESSAGE_EVENT_KEY, SEQUENCE_CLASS_KEY_DATA,
};

} // namespace

// The class number is used unchecked and must lie from 0 to SEQUENCE_CLASS_COUNT - 1. The
// prototype slot is passed by address, one per class, and Sequences_ResetState sets it back to
// null.
void SequenceClass_Setup(CVObjectBase* object, int32_t scriptClass) {
    const ScriptClass& c = kClasses[scriptClass];
    SetupNativeClass(object, &g_Sequences.classPrototypes[static_cast<size_t>(scriptClass)], c.name,
                     c.prototypeName, c.properties, c.propertyCount);
}

int32_t SequenceClass_OfKey(int32_t keyClass) {
    return keyClass >= 0 && keyClass < TRACK_KEY_CLASS_COUNT ? kKeyClasses[keyClass] : SEQUENCE_CLASS_KEY_DATA;
}
