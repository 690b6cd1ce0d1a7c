#pragma once

#include <cstdint>

// The SEQN chunk's reader: every sequence of the package into the sequence table, sequence i of the
// chunk in slot i, marked as the package's own, with its message and moment keyframes, its tracks
// (their tags, embedded curves, sub-tracks and keyframes) and its event methods. False (reported as
// a damaged package) when an offset, count, text or record would lead outside the chunk or the
// package, or a track's model is not one the engine knows.
bool Sequence_Load(uint8_t* body, uint32_t length, uint8_t* image);
