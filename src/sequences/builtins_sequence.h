#pragma once

#include "script/builtins/builtin_functions.h"
#include "script/values/value.h"

#include <vector>

// The sequence built-ins, registered by the resource family (newer package
// format only).
BuiltinRoutine F_SequenceGet;
BuiltinRoutine F_SequenceExists;
BuiltinRoutine F_SequenceGetName;
BuiltinRoutine F_SequenceGetLength;
BuiltinRoutine F_SequenceGetFps;
BuiltinRoutine F_SequenceGetLoopmode;
BuiltinRoutine F_SequenceGetTracks;
BuiltinRoutine F_SequenceCreate;
BuiltinRoutine F_SequenceDestroy;
BuiltinRoutine F_SequenceName;
BuiltinRoutine F_SequenceLength;
BuiltinRoutine F_SequenceFps;
BuiltinRoutine F_SequenceLoopmode;
BuiltinRoutine F_SequenceGetObjects;
BuiltinRoutine F_SequenceInstanceOverrideObject;
// Tracks, keyframes and keys (builtins_sequence_track.cpp).
BuiltinRoutine F_SequenceTrackNew;
BuiltinRoutine F_SequenceTrackGetName;
BuiltinRoutine F_SequenceTrackGetType;
BuiltinRoutine F_SequenceTrackGetTracks;
BuiltinRoutine F_SequenceTrackGetAnimcurves;
BuiltinRoutine F_SequenceTrackGetNumkeyframes;
BuiltinRoutine F_SequenceTrackGetKeyframe;
BuiltinRoutine F_SequenceKeyframeNew;
BuiltinRoutine F_SequenceKeyframedataNew;

class CSequence;

// A sequence argument: a struct must be a sequence (any other struct gives null), a string names
// one (the lowest slot of that exact name), anything else is read as an index of the table.
CSequence* GetSequenceArgument(const RValue* args, int32_t i);

class CSequenceBaseTrack;

// A track argument: a struct must be a track (any other struct gives null); anything else is read
// as a track number of the track-id map.
CSequenceBaseTrack* GetTrackArgument(const RValue* args, int32_t i);

// The array of the numbers, as reals, set as the value.
void SetNumberArray(RValue* value, const std::vector<int32_t>& numbers);

class CSequenceInstance;

// The instance's keys of the object (every object key for -3) stand for `replacement` from now
// on: an object index below 10000 that the instance makes, or the id of an instance it binds
// without owning. What it made for those keys before is destroyed. Nothing without a sequence.
void SequenceInstance_OverrideObject(CSequenceInstance* instance, int32_t object, int32_t replacement);
