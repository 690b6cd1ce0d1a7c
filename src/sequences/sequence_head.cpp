#include "sequences/sequence_head.h"

#include <cmath>

#include "sequences/sequence.h"

float Sequence_WrapFloat(float value, float length) {
    if (!(length > 0.0f)) return value;
    float wrapped = std::fmod(value, length);
    if (wrapped < 0.0f) wrapped += length;
    // A tiny negative remainder can round up to the length itself.
    return wrapped >= length ? 0.0f : wrapped;
}

void Sequence_WrapPosition(int32_t loopmode, float length, float* head, float* direction, bool* finished,
                           bool* wrapped) {
    *finished = false;
    switch (loopmode) {
    case SEQUENCE_PLAY_ONCE:
        if (*head <= 0.0f) {
            *head = 0.0f;
            if (*direction < 0.0f) *finished = *wrapped = true;
        } else if (*head >= length) {
            *head = length;
            if (*direction > 0.0f) *finished = *wrapped = true;
        }
        return;
    case SEQUENCE_LOOP:
        if (!(*head < 0.0f || *head >= length)) return;
        // Nothing to wrap around: dividing by the length would lose the head altogether.
        if (!(length > 0.0f)) {
            *head = 0.0f;
            return;
        }
        *wrapped = true;
        *head = Sequence_WrapFloat(*head, length);
        return;
    case SEQUENCE_PING_PONG: {
        if (!(*head < 0.0f || *head >= length)) return;
        if (!(length > 0.0f)) {
            *head = 0.0f;
            return;
        }
        const float distance = *head < 0.0f ? -*head : *head;
        // The parity of the bounces, taken without an integer that a long run could overflow.
        const bool odd = std::fmod(std::trunc(distance / length), 2.0f) != 0.0f;
        *head = Sequence_WrapFloat(distance, length);
        if (odd) {
            *head = length - *head;
            *direction = -1.0f;
        } else {
            *direction = 1.0f;
        }
        *wrapped = true;
        return;
    }
    default:
        return;
    }
}

void Sequence_WrapHead(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped) {
    Sequence_WrapPosition(sequence->m_loopmode, sequence->m_length, head, direction, finished, wrapped);
}
