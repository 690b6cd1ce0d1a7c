#pragma once

#include <cstdint>

#include "sequences/sequences_state.h"
#include "sequences/tracks/track_path.h"

// The sequence stack: the objects entered on the way down a sequence being evaluated or drawn (the
// sequence, tracks, keyframes, keys, nested sequences). Its entries name a key's place inside
// nested sequences, which keys the per-instance states of audio and instance keys.

// The most entries the stack takes: a sequence that nests itself is walked this deep and no deeper.
constexpr int32_t kSequenceStackLimit = 4096;

// Inline: an evaluation pushes and pops several entries for every track of every step.
inline void SequenceStack_Push(const void* object) {
    g_Sequences.stack.push_back(static_cast<int64_t>(reinterpret_cast<intptr_t>(object)));
}
// Nothing on an empty stack.
inline void SequenceStack_Pop() {
    if (!g_Sequences.stack.empty()) g_Sequences.stack.pop_back();
}
inline int32_t SequenceStack_Count() { return static_cast<int32_t>(g_Sequences.stack.size()); }

// The state the map holds under the stack's current path; null when none.
template <typename State>
State* TrackPathMap_FindCurrent(TrackPathMap<State>* map);
