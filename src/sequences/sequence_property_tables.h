#pragma once

#include "script/gc/plain_object.h"

// The native property tables of the sequence family's script classes, each in the order scripts
// enumerate its members. The class table (sequence_script_classes.cpp) hands them to
// `SetupNativeClass`.
extern const NativeClassProperty kSequenceProperties[11];
extern const NativeClassProperty kSequenceInstanceProperties[11];
extern const NativeClassProperty kKeyframeProperties[5];
extern const NativeClassProperty kTrackProperties[10];
extern const NativeClassProperty kClipMaskTrackProperties[12];
extern const NativeClassProperty kColourTrackProperties[11];
extern const NativeClassProperty kRealTrackProperties[11];
extern const NativeClassProperty kEvalNodeProperties[31];
extern const NativeClassProperty kKeyDataProperties[1];
extern const NativeClassProperty kGraphicKeyProperties[2];
extern const NativeClassProperty kAudioKeyProperties[4];
extern const NativeClassProperty kRealKeyProperties[3];
extern const NativeClassProperty kColourKeyProperties[4];
extern const NativeClassProperty kBoolKeyProperties[2];
extern const NativeClassProperty kStringKeyProperties[2];
extern const NativeClassProperty kSequenceKeyProperties[2];
extern const NativeClassProperty kSpriteFramesKeyProperties[2];
extern const NativeClassProperty kInstanceKeyProperties[2];
extern const NativeClassProperty kTextKeyProperties[6];
extern const NativeClassProperty kMessageEventKeyProperties[2];
