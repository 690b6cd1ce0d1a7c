#include <cmath>

#include "sequences/sequence.h"
#include "sequences/tracks/keyframe_store.h"

namespace {

// The last index whose frame is at most the value (below it when `strict`); 0 when none is.
int32_t LastAtOrBelow(const IKeyframeStore* store, int32_t count, float value, bool strict) {
    int32_t low = 0, high = count, mid = count / 2;
    for (;;) {
        const float frame = store->KeyframeAt(mid)->m_frame;
        if (strict ? frame < value : frame <= value)
            low = mid;
        else
            high = mid;
        const int32_t next = (low + high) / 2;
        if (next == low) return low;
        mid = next;
    }
}

} // namespace

bool IKeyframeStore::FindKeyRange(float from, float to, float direction, bool endInclusive, float length,
                                  int32_t* first, int32_t* last) const {
    const int32_t count = GetKeyframeCount();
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
    const CKeyframeBase* firstKey = KeyframeAt(0);
    if (firstKey->m_frame > hi || (firstKey->m_frame == hi && !highIncluded)) return false;
    const CKeyframeBase* lastKey = KeyframeAt(count - 1);
    if (!lastKey->m_stretch) {
        const float end = lastKey->m_frame + lastKey->m_length;
        if (lo > end || (lo == end && !lowIncluded)) return false;
    }
    int32_t s = LastAtOrBelow(this, count, lo, false);
    const CKeyframeBase* start = KeyframeAt(s);
    const float startEnd = start->m_frame + start->m_length;
    if (startEnd < lo || (startEnd == lo && !lowIncluded)) ++s;
    const int32_t e = LastAtOrBelow(this, count, hi, !highIncluded);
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

bool IKeyframeStore::FindCrossedKeyframes(int32_t loopmode, float inverseSpeed, float length, float previous,
                                          float head, float direction, int32_t first[2], int32_t last[2],
                                          bool endInclusive, bool wrapped) const {
    first[0] = first[1] = last[0] = last[1] = -1;
    bool found = false;
    auto range = [&](int32_t r, float from, float to, float dir, bool inclusive, float end) {
        if (FindKeyRange(from, to, dir, inclusive, end, &first[r], &last[r])) found = true;
    };
    switch (loopmode) {
    case SEQUENCE_PLAY_ONCE:
        range(0, previous, head, direction, endInclusive, length);
        break;
    case SEQUENCE_LOOP:
        if (direction > 0.0f) {
            if (wrapped || previous > head) {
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
