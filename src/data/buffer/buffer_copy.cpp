#include <algorithm>
#include <cstring>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_ranges.h"

namespace {

int64_t Modulo(int64_t value, int64_t length) {
    int64_t rest = value % length;
    return rest < 0 ? rest + length : rest;
}

struct SourceRange {
    int64_t offset;
    int64_t size;
    bool wraps; // the range runs past the end of the source
};

SourceRange NormaliseSource(int32_t byteCount, int32_t sourceOffset, int32_t size, bool sourceWraps) {
    SourceRange range{sourceOffset, size < 0 ? byteCount : size, false};
    if (sourceWraps) {
        range.offset = Modulo(range.offset, byteCount);
        range.wraps = range.offset + range.size > byteCount;
    } else {
        range.offset = std::min<int64_t>(std::max<int64_t>(range.offset, 0), byteCount - 1);
        range.size = std::min(range.size, byteCount - range.offset);
    }
    return range;
}

// Copies the range into [0, length) of the destination from `at` on; `at` is inside the block
// (or at its end for an empty range). Answers the offset after the copy and the furthest end of
// any piece.
int64_t CopyPieces(uint8_t* destination, int64_t length, int64_t at, bool destinationWraps, const uint8_t* bytes,
                   int64_t byteCount, const SourceRange& range, int64_t* furthest) {
    int64_t rest = range.size;
    int64_t from = range.offset;
    *furthest = 0;
    while (rest > 0) {
        int64_t piece = rest;
        if (destinationWraps) piece = std::min(piece, length - at);
        if (range.wraps) piece = std::min(piece, byteCount - from);
        std::memmove(destination + at, bytes + from, static_cast<size_t>(piece));
        rest -= piece;
        from += piece;
        at += piece;
        *furthest = std::max(*furthest, at);
        if (range.wraps && from == byteCount) from = 0;
        if (destinationWraps && at == length) at = 0;
    }
    return at;
}

// Where a copy into a destination of that length that does not grow starts, with the size cut for
// a destination that does not wrap; -1 when it cannot start.
int64_t PlaceInDestination(int64_t length, int32_t destinationOffset, bool destinationWraps, SourceRange* range,
                           bool* wraps) {
    *wraps = false;
    if (length < 1) return -1;
    if (destinationWraps) {
        int64_t at = Modulo(destinationOffset, length);
        *wraps = at + range->size > length;
        return at;
    }
    int64_t at = std::max(destinationOffset, 0);
    if (at >= length) return -1;
    range->size = std::min(range->size, length - at);
    return at;
}

} // namespace

int32_t CopyMemoryToBuffer(IBuffer* buffer, const uint8_t* bytes, int32_t byteCount, int32_t sourceOffset,
                           int32_t size, int32_t destinationOffset, bool mayGrow, bool destinationWraps,
                           bool sourceWraps) {
    if (buffer == nullptr || bytes == nullptr || byteCount < 1) return -1;
    SourceRange range = NormaliseSource(byteCount, sourceOffset, size, sourceWraps);
    int64_t at;
    bool wraps = false;
    if (mayGrow && buffer->kind == BUFFER_GROW) {
        at = std::max(destinationOffset, 0);
        if (at + range.size > buffer->size && !buffer->ResizeTo(at + range.size)) return -1;
    } else {
        at = PlaceInDestination(buffer->size, destinationOffset, destinationWraps, &range, &wraps);
        if (at < 0) return -1;
    }
    int64_t furthest;
    int64_t after = CopyPieces(buffer->data, buffer->size, at, wraps, bytes, byteCount, range, &furthest);
    buffer->RaiseUsedSize(furthest);
    return static_cast<int32_t>(after);
}

int32_t CopyMemoryWrapped(uint8_t* destination, int32_t destinationLength, const uint8_t* bytes, int32_t byteCount,
                          int32_t sourceOffset, int32_t size, int32_t destinationOffset, bool destinationWraps,
                          bool sourceWraps) {
    if (destination == nullptr || bytes == nullptr || byteCount < 1) return -1;
    SourceRange range = NormaliseSource(byteCount, sourceOffset, size, sourceWraps);
    bool wraps;
    int64_t at = PlaceInDestination(destinationLength, destinationOffset, destinationWraps, &range, &wraps);
    if (at < 0) return -1;
    int64_t furthest;
    return static_cast<int32_t>(CopyPieces(destination, destinationLength, at, wraps, bytes, byteCount, range, &furthest));
}

void IBuffer::CopyTo(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset) {
    if (destination == nullptr) return;
    // A buffer copying into itself never grows: its own bytes are the source.
    bool mayGrow = destination != this && (destination->kind == BUFFER_GROW || destination->size == 0);
    CopyMemoryToBuffer(destination, data, this->size, sourceOffset, size, destinationOffset, mayGrow,
                       destination->kind == BUFFER_WRAP, kind == BUFFER_WRAP);
}
