#include <algorithm>
#include <cstring>

#include "data/buffer/buffer.h"

namespace {

// Where elements of a fill start: every `stride` bytes from the first offset for engine fills,
// else at the multiples of the buffer's alignment (counted in the buffer, so after the end of a
// wrap buffer they start again at its byte 0).
struct ElementGrid {
    int64_t first;
    int64_t stride;
    int64_t alignment;
    int64_t size;
    bool wraps;

    int64_t Place(int64_t at) const { return wraps ? at % size : at; }
    bool IsStart(int64_t at) const {
        return stride > 0 ? (at - first) % stride == 0 : Place(at) % alignment == 0;
    }
    int64_t NextStartAfter(int64_t at) const {
        if (stride > 0) return first + ((at - first) / stride + 1) * stride;
        int64_t place = Place(at);
        int64_t step = alignment - place % alignment;
        if (wraps && place + step > size) step = size - place;
        return at + step;
    }
};

} // namespace

void IBuffer::Fill(int32_t offset, int32_t size, int32_t type, const BufferValue& value, int32_t stride,
                   bool zeroGaps) {
    if (this->size == 0 || !Buffer_IsValueType(type) || !value.IsValid()) return;
    bool wraps = kind == BUFFER_WRAP;
    int64_t count = size < 0 ? this->size : size;
    int64_t start = offset;
    if (wraps) {
        start %= this->size;
        if (start < 0) start += this->size;
    } else {
        if (offset < 0 || offset >= this->size) return;
        count = std::min<int64_t>(count, this->size - start);
    }
    int64_t end = start + count;
    int64_t elementLength = stride > 0 ? std::min<int64_t>(value.length, stride) : value.length;
    ElementGrid grid{start, stride, alignment, this->size, wraps};

    static const uint8_t kZeros[64] = {};
    auto zero = [&](int64_t at, int64_t length) {
        while (length > 0) {
            int32_t piece = static_cast<int32_t>(std::min<int64_t>(length, sizeof kZeros));
            StoreWrapped(grid.Place(at), kZeros, piece);
            at += piece;
            length -= piece;
        }
    };
    auto raiseUsed = [&](int64_t at, int64_t length) { RaiseUsedSize(grid.Place(at) + length); };

    int64_t at = start;
    while (at < end) {
        if (elementLength > 0 && grid.IsStart(at) && end - at >= elementLength) {
            StoreWrapped(grid.Place(at), value.Bytes(), static_cast<int32_t>(elementLength));
            raiseUsed(at, elementLength);
            at += elementLength;
            continue;
        }
        int64_t next = std::min(grid.NextStartAfter(at), end);
        if (zeroGaps) zero(at, next - at);
        raiseUsed(at, next - at);
        at = next;
    }
}
