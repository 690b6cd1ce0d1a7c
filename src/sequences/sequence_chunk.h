#pragma once

#include <cstdint>

class CSequence;

// The SEQN chunk's reader: every sequence of the package into the sequence table, sequence i of the
// chunk in slot i, marked as the package's own, with its message and moment keyframes, its tracks
// (their tags, embedded curves, sub-tracks and keyframes) and its event methods. False (reported as
// a damaged package) when an offset, count, text or record would lead outside the chunk or the
// package, or a track's model is not one the engine knows.
bool Sequence_Load(uint8_t* body, uint32_t length, uint8_t* image);

// Fills the sequence from the record at image offset `record` of the chunk whose body is `body`
// (`length` bytes); `index` names the sequence in the messages. False on damage (reported).
bool Sequence_LoadFromChunk(CSequence* sequence, const uint8_t* body, uint32_t length, uint64_t record,
                            int32_t index);
