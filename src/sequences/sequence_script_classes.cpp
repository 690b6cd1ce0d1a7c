#include "sequences/sequence_script_classes.h"

#include "script/gc/plain_object.h"
#include "sequences/sequences_state.h"
#include "sequences/track_keys.h"

namespace {

struct ScriptClass {
    const char* name;
    const char* prototypeName;
    const NativeClassProperty* properties;
    int32_t propertyCount;
};

// The member tables of these classes come with their script face; until then each class has its
// name, its prototype and the prototype's "toString".
constexpr ScriptClass kClasses[SEQUENCE_CLASS_COUNT] = {
    {"Sequence", "SequencePrototype", nullptr, 0},
    {"SequenceInstance", "SequenceInstancePrototype", nullptr, 0},
    {"SequenceTrack", "SequenceTrackPrototype", nullptr, 0},
    {"SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", nullptr, 0},
    {"SequenceColourTrack", "SequenceColourPrototype", nullptr, 0},
    {"SequenceRealTrack", "SequenceRealTrackPrototype", nullptr, 0},
    {"SequenceKeyframe", "SequenceKeyframePrototype", nullptr, 0},
    {"SequenceEvalNode", "SequenceEvalNodePrototype", nullptr, 0},
    {"SequenceKeyframeData", "SequenceKeyframeDataPrototype", nullptr, 0},
    {"SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", nullptr, 0},
    {"SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", nullptr, 0},
    {"SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", nullptr, 0},
    {"SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", nullptr, 0},
    {"SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", nullptr, 0},
    {"SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", nullptr, 0},
    {"SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", nullptr, 0},
    {"SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype", nullptr, 0},
    {"SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", nullptr, 0},
    {"SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype", nullptr, 0},
    {"SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype", nullptr, 0},
};

constexpr int32_t kKeyClasses[TRACK_KEY_CLASS_COUNT] = {
    SEQUENCE_CLASS_GRAPHIC_KEY,       SEQUENCE_CLASS_AUDIO_KEY,    SEQUENCE_CLASS_REAL_KEY,
    SEQUENCE_CLASS_COLOUR_KEY,        SEQUENCE_CLASS_BOOL_KEY,     SEQUENCE_CLASS_STRING_KEY,
    SEQUENCE_CLASS_SEQUENCE_KEY,      SEQUENCE_CLASS_SPRITE_FRAMES_KEY, SEQUENCE_CLASS_INSTANCE_KEY,
    SEQUENCE_CLASS_TEXT_KEY,          SEQUENCE_CLASS_MESSAGE_EVENT_KEY, SEQUENCE_CLASS_KEY_DATA,
};

} // namespace

void SequenceClass_Setup(CVObjectBase* object, int32_t scriptClass) {
    const ScriptClass& c = kClasses[scriptClass];
    SetupNativeClass(object, &g_Sequences.classPrototypes[static_cast<size_t>(scriptClass)], c.name,
                     c.prototypeName, c.properties, c.propertyCount);
}

int32_t SequenceClass_OfKey(int32_t keyClass) {
    return keyClass >= 0 && keyClass < TRACK_KEY_CLASS_COUNT ? kKeyClasses[keyClass] : SEQUENCE_CLASS_KEY_DATA;
}
