/*
 * Finds which keyframes a playback head passed in one step, as index ranges in the order of
 * travel. CrossedKeyframes splits the step into one or two straight stretches according to the
 * playback mode, and KeyRange turns each into a first and last index with two binary searches.
 * Both are templates over a small key reader, so the same logic serves the keyframe objects and
 * the cached flat spans. The searches need the keyframes in rising frame order.
 */
#include <algorithm>
#include <cmath>

#include "sequences/sequence.h"
#include "sequences/tracks/keyframe_store.h"

namespace {

// A store's keyframes read through the store.
struct StoreKeys {
    // KeyframeAt's result is dereferenced unchecked, so k must lie between 0 and count - 1.
    const IKeyframeStore* store;
    float Frame(int32_t k) const { return store->KeyframeAt(k)->m_frame; }
    float Length(int32_t k) const { return store->KeyframeAt(k)->m_length; }
    bool Stretch(int32_t k) const { return store->KeyframeAt(k)->m_stretch; }
};

// The same read from its flat spans.
struct SpanKeys {
    const IKeyframeStore::KeySpan* spans;
    float Frame(int32_t k) const { return spans[k].frame; }
    float Length(int32_t k) const { return spans[k].length; }
    bool Stretch(int32_t k) const { return spans[k].stretch; }
};

// The last index whose frame is at most the value (below it when `strict`); 0 when none is.
template <typename Keys>
int32_t LastAtOrBelow(const Keys& keys, int32_t count, float value, bool strict) {
    // low is 0 or an index that passed, high is count or one that failed. Index 0 can come back
    // without having passed, and count must be above zero because a frame is read before any bound
    // is tested.
    int32_t low = 0, high = count, mid = count / 2;
    for (;;) {
        const float frame = keys.Frame(mid);
        if (strict ? frame < value : frame <= value)
            low = mid;
        else
            high = mid;
        const int32_t next = (low + high) / 2;
        if (next == low) return low;
        mid = next;
    }
}

// With keys of length 1 at frames 0, 10 and 20, a move from 5 to 20 first finds s = 0, whose span
// ended at 1, so s becomes 1; e is the last frame strictly below 20, also 1. With endInclusive and
// a length of 20, e becomes 2.
template <typename Keys>
bool KeyRange(const Keys& keys, int32_t count, float from, float to, float direction, bool endInclusive, float length,
              int32_t* first, int32_t* last) {
    if (count == 0) return false;
    const float lo = std::min(from, to);
    const float hi = std::max(from, to);
    bool lowIncluded, highIncluded;
    if (direction > 0.0f) {
        lowIncluded = true;
        highIncluded = endInclusive && hi == length;
    } else {
        highIncluded = true;
        lowIncluded = endInclusive && lo == 0.0f;
    }
    if (keys.Frame(0) > hi || (keys.Frame(0) == hi && !highIncluded)) return false;
    // A last key that stretches has no end for the head to be past.
    if (!keys.Stretch(count - 1)) {
        const float end = keys.Frame(count - 1) + keys.Length(count - 1);
        if (lo > end || (lo == end && !lowIncluded)) return false;
    }
    int32_t s = LastAtOrBelow(keys, count, lo, false);
    const float startEnd = keys.Frame(s) + keys.Length(s);
    if (startEnd < lo || (startEnd == lo && !lowIncluded)) ++s;
    const int32_t e = LastAtOrBelow(keys, count, hi, !highIncluded);
    // Both searches can land around a gap: between keys of length 1 at 0 and 10, a move from 3 to
    // 8 gives s = 1 and e = 0.
    if (e < s) return false;
    if (from <= to) {
        *first = s;
        *last = e;
    } else {
        *first = e;
        *last = s;
    }
    return true;
}

template <typename Keys>
bool CrossedKeyframes(const Keys& keys, int32_t count, int32_t loopmode, float inverseSpeed, float length,
                      float previous, float head, float direction, int32_t first[2], int32_t last[2],
                      bool endInclusive, bool wrapped) {
    // KeyRange writes its outputs only on success, so a range that meets nothing keeps these -1s.
    first[0] = first[1] = last[0] = last[1] = -1;
    bool found = false;
    auto range = [&](int32_t r, float from, float to, float dir, bool inclusive, float end) {
        if (KeyRange(keys, count, from, to, dir, inclusive, end, &first[r], &last[r])) found = true;
    };
    switch (loopmode) {
    case SEQUENCE_PLAY_ONCE:
        range(0, previous, head, direction, endInclusive, length);
        break;
    case SEQUENCE_LOOP:
        if (direction > 0.0f) {
            // With a length of 100, a step from 95 to 5 becomes 95 to 100 and then 0 to 5.
            if (wrapped || previous > head) {
                // A head resting on the end had its key admitted by the inclusive step that
                // arrived there; running this range again would give that key twice.
                if (!(endInclusive && previous == length)) range(0, previous, length, direction, endInclusive, length);
                range(1, 0.0f, head, direction, endInclusive, length);
            } else {
                range(0, previous, head, direction, endInclusive, length);
            }
        } else {
            if (wrapped || head > previous) {
                if (!(endInclusive && previous == 0.0f)) range(0, previous, 0.0f, direction, endInclusive, length);
                range(1, length, head, direction, endInclusive, length);
            } else {
                range(0, previous, head, direction, endInclusive, length);
            }
        }
        break;
    case SEQUENCE_PING_PONG: {
        // Most of one step's distance: a head that moved less than that turned at an end.
        const float step = inverseSpeed > 0.0f ? 0.99f / inverseSpeed : 0.0f;
        if (direction > 0.0f) {
            if (wrapped || previous > head || step > head - previous) {
                // direction is the one after the turn, so the stretch before it runs the other
                // way. Its far end is left out and range 1 starts there inclusively, which counts
                // a key without length at the turn once.
                if (!(endInclusive && previous <= 0.0f)) range(0, previous, 0.0f, -direction, false, -1.0f);
                range(1, 0.0f, head, direction, endInclusive, length);
            } else {
                range(0, previous, head, direction, false, -1.0f);
            }
        } else {
            if (wrapped || head > previous || step > previous - head) {
                if (!(endInclusive && previous >= length)) range(0, previous, length, -direction, false, -1.0f);
                range(1, length, head, direction, endInclusive, length);
            } else {
                range(0, previous, head, direction, false, -1.0f);
            }
        }
        break;
    }
    default:
        break;
    }
    return found;
}

} // namespace

bool IKeyframeStore::FindKeyRange(float from, float to, float direction, bool endInclusive, float length,
                                  int32_t* first, int32_t* last) const {
    return KeyRange(StoreKeys{this}, GetKeyframeCount(), from, to, direction, endInclusive, length, first, last);
}

bool IKeyframeStore::FindCrossedKeyframes(int32_t loopmode, float inverseSpeed, float length, float previous,
                                          float head, float direction, int32_t first[2], int32_t last[2],
                                          bool endInclusive, bool wrapped) const {
    return CrossedKeyframes(StoreKeys{this}, GetKeyframeCount(), loopmode, inverseSpeed, length, previous, head,
                            direction, first, last, endInclusive, wrapped);
}

bool IKeyframeStore::FindCrossedSpans(int32_t loopmode, float inverseSpeed, float length, float previous, float head,
                                      float direction, int32_t first[2], int32_t last[2]) {
    // This may resize m_spans, so the pointer and the count are taken after it.
    EnsureSpans();
    return CrossedKeyframes(SpanKeys{m_spans.data()}, static_cast<int32_t>(m_spans.size()), loopmode, inverseSpeed,
                            length, previous, head, direction, first, last, false, false);
}
