#pragma once

#include <cstdint>

class IBuffer;

// Block copies that the buffer slots and engine code share (debugger, extensions, vertex buffers,
// asynchronous loads).
//
// The source range is (sourceOffset, size) over `byteCount` bytes, a negative size meaning all of
// them. A wrapping source takes the offset modulo the count and runs on from its start as often as
// the size asks; otherwise the offset is clamped into the bytes and the size cut to what they
// hold. The destination offset is at least 0. A wrapping destination takes it modulo its length
// and runs on from its start; otherwise the copy starts inside the destination and is cut to what
// fits. Pieces are moved with memmove, so source and destination may overlap.

// Into a buffer: growing allowed and a grow buffer makes it grow to hold the whole range (and the
// source must then not lie inside that buffer). The used size rises to the end of every piece.
// Answers the destination offset after the copy (brought back into the buffer for a wrapping
// destination), or -1 when nothing could be copied: no buffer or bytes, a count below 1, an empty
// destination that cannot grow, a start past its end, or growth refused.
int32_t CopyMemoryToBuffer(IBuffer* buffer, const uint8_t* bytes, int32_t byteCount, int32_t sourceOffset,
                           int32_t size, int32_t destinationOffset, bool mayGrow, bool destinationWraps,
                           bool sourceWraps);

// The same copy into a plain block that never grows (vertex data).
int32_t CopyMemoryWrapped(uint8_t* destination, int32_t destinationLength, const uint8_t* bytes, int32_t byteCount,
                          int32_t sourceOffset, int32_t size, int32_t destinationOffset, bool destinationWraps,
                          bool sourceWraps);
