#pragma once

#include <cstdint>

#include "sequences/tracks/track_path.h"

// The sequence stack: the objects entered on the way down a sequence being evaluated or drawn (the
// sequence, tracks, keyframes, keys, nested sequences). Its entries name a key's place inside
// nested sequences, which keys the per-instance states of audio and instance keys.

// The most entries the stack takes: a sequence that nests itself is walked this deep and no deeper.
constexpr int32_t kSequenceStackLimit = 4096;

void SequenceStack_Push(const void* object);
// Nothing on an empty stack.
void SequenceStack_Pop();
int32_t SequenceStack_Count();

// The state the map holds under the stack's current path; null when none.
template <typename State>
State* TrackPathMap_FindCurrent(TrackPathMap<State>* map);
