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
    // All that the rest of a fill depends on, away from its end: two points of equal phase go on
    // to write the same bytes at the same places.
    struct Phase {
        int64_t place;
        int64_t sinceStart;
        bool operator==(const Phase&) const = default;
    };
    Phase PhaseAt(int64_t at) const { return {Place(at), stride > 0 ? (at - first) % stride : 0}; }
};

// Finds a point of a wrap fill where it has come back to an earlier phase (Brent's way: the
// remembered point moves on at each power of two, so the repeat is found within a few lengths of
// it, with nothing kept per byte). A fill never reads the bytes it writes, so a stretch that
// repeats the one before it, place for place and byte for byte, leaves the buffer as it was: a
// fill over many laps of a small buffer needs to run only the laps before the first repeat and
// the part of the last lap that the repeat does not cover.
class RepeatFinder {
public:
    // The distance back to the same phase, or 0 while none has been seen.
    int64_t Visit(ElementGrid::Phase phase, int64_t at) {
        if (m_rememberedAt >= 0 && phase == m_remembered) return at - m_rememberedAt;
        if (m_rememberedAt < 0 || m_steps == m_power) {
            m_remembered = phase;
            m_rememberedAt = at;
            m_power *= 2;
            m_steps = 0;
        }
        ++m_steps;
        return 0;
    }

private:
    ElementGrid::Phase m_remembered{};
    int64_t m_rememberedAt = -1;
    int64_t m_power = 1;
    int64_t m_steps = 0;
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

    // Bytes laid down from `at` on, in order. Past a whole lap of the buffer only the last lap
    // shows, so the laps before it are not written.
    auto store = [&](int64_t at, const uint8_t* bytes, int64_t length) {
        if (length > grid.size) {
            bytes += length - grid.size;
            at += length - grid.size;
            length = grid.size;
        }
        StoreWrapped(grid.Place(at), bytes, static_cast<int32_t>(length));
    };
    static const uint8_t kZeros[64] = {};
    auto zero = [&](int64_t at, int64_t length) {
        if (length > grid.size) {
            at += length - grid.size;
            length = grid.size;
        }
        while (length > 0) {
            int64_t piece = std::min<int64_t>(length, sizeof kZeros);
            store(at, kZeros, piece);
            at += piece;
            length -= piece;
        }
    };
    auto raiseUsed = [&](int64_t at, int64_t length) { RaiseUsedSize(grid.Place(at) + length); };

    RepeatFinder repeats;
    bool skipped = !wraps;
    int64_t at = start;
    while (at < end) {
        // Away from the end every step depends on the phase alone; near it an element may not fit.
        if (!skipped && at + elementLength <= end) {
            if (int64_t lap = repeats.Visit(grid.PhaseAt(at), at); lap > 0) {
                at += (end - at) / lap * lap;
                skipped = true;
                continue;
            }
        }
        if (elementLength > 0 && grid.IsStart(at) && end - at >= elementLength) {
            store(at, value.Bytes(), elementLength);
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
