#pragma once

#include <cstdint>

class CSequence;

// Where a moved head lands under the sequence's playback mode. Once: clamped to [0, length], and
// finished (and wrapped) when it is held at an end while the direction points out of it (a
// direction of 0 never finishes). Loop: brought into [0, length). Ping-pong: reflected at the ends,
// the direction following the bounce. Any other mode leaves the head alone. A looping or bouncing
// sequence without length keeps its head at 0. `finished` is always written, `wrapped` only when
// the head wrapped or finished.
void Sequence_WrapHead(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped);

// The same rule on a mode and a length of the caller's (sprites' frame positions, nested heads).
void Sequence_WrapPosition(int32_t loopmode, float length, float* head, float* direction, bool* finished,
                           bool* wrapped);

// The value brought into [0, length); a length of 0 or less leaves it as it is.
float Sequence_WrapFloat(float value, float length);
