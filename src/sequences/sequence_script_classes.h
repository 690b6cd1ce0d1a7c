#pragma once

#include <cstdint>

class CVObjectBase;

// The script classes of the sequence family's objects other than curves, channels and points
// (anim_curve_properties.h): each class's name, its prototype's name and its native properties.
// A prototype is built on the first object of its class and forgotten with the package.
enum SequenceScriptClass : int32_t {
    SEQUENCE_CLASS_SEQUENCE,
    SEQUENCE_CLASS_INSTANCE,
    SEQUENCE_CLASS_TRACK, // every track class but the four below
    SEQUENCE_CLASS_CLIP_MASK_TRACK,
    SEQUENCE_CLASS_COLOUR_TRACK,
    SEQUENCE_CLASS_REAL_TRACK,
    SEQUENCE_CLASS_KEYFRAME,
    SEQUENCE_CLASS_EVAL_NODE,
    SEQUENCE_CLASS_KEY_DATA, // the key base and moments
    SEQUENCE_CLASS_GRAPHIC_KEY,
    SEQUENCE_CLASS_AUDIO_KEY,
    SEQUENCE_CLASS_REAL_KEY,
    SEQUENCE_CLASS_COLOUR_KEY,
    SEQUENCE_CLASS_BOOL_KEY,
    SEQUENCE_CLASS_STRING_KEY,
    SEQUENCE_CLASS_SEQUENCE_KEY,
    SEQUENCE_CLASS_SPRITE_FRAMES_KEY,
    SEQUENCE_CLASS_INSTANCE_KEY,
    SEQUENCE_CLASS_TEXT_KEY,
    SEQUENCE_CLASS_MESSAGE_EVENT_KEY,
    SEQUENCE_CLASS_COUNT
};

// Makes the object an object of the class (`SetupNativeClass` with the class's table).
void SequenceClass_Setup(CVObjectBase* object, int32_t scriptClass);
// The script class of a key class (track_keys.h), the key base's for any other number.
int32_t SequenceClass_OfKey(int32_t keyClass);
