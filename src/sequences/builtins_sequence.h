#pragma once

#include "script/builtin_functions.h"
#include "script/value.h"

// The sequence built-ins that read a sequence, registered by the resource family (newer package
// format only).
BuiltinRoutine F_SequenceGet;
BuiltinRoutine F_SequenceExists;
BuiltinRoutine F_SequenceGetName;
BuiltinRoutine F_SequenceGetLength;
BuiltinRoutine F_SequenceGetFps;
BuiltinRoutine F_SequenceGetLoopmode;
BuiltinRoutine F_SequenceGetTracks;

class CSequence;

// A sequence argument: a struct must be a sequence (any other struct gives null), a string names
// one (the lowest slot of that exact name), anything else is read as an index of the table.
CSequence* GetSequenceArgument(const RValue* args, int32_t i);
