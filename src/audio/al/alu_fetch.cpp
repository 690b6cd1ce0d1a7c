/*
 * Resamples one source into a block of floats by linear interpolation between neighbouring frames.
 * AL_FetchRoutine picks a Fetch instance by channel count and sample size, and aluMixData calls it
 * once for a source in an update. Fetch walks local copies of the position and fraction across
 * loops and queued buffers, so the source itself does not move; aluAdvanceSources does that
 * afterwards with the same step.
 */
#include <cstring>

#include "audio/al/alu_mixer.h"

namespace {

constexpr float kFractionScale = 6.1035156e-05F; // 1/16384

template <typename T>
float SampleToFloat(T value);
// Unsigned 8-bit samples are centred on 128, so 0 becomes -1.0, 128 becomes 0.0 and 255 becomes
// 0.9921875.
template <>
float SampleToFloat<uint8_t>(uint8_t value) {
    return static_cast<float>(static_cast<int32_t>(value) - 128) * 0.0078125F;
}
template <>
float SampleToFloat<int16_t>(int16_t value) {
    return static_cast<float>(value) * 3.0517578e-05F;
}
template <>
float SampleToFloat<float>(float value) {
    return value;
}

// Reads channel c of an interleaved frame. The copy through memcpy allows data that is not aligned
// for T; the caller must keep the frame inside the buffer, as no bound is checked here.
template <typename T, int C>
T SampleAt(const ALbuffer* buffer, uint32_t frame, int c) {
    T value;
    std::memcpy(&value, buffer->data + (static_cast<size_t>(frame) * C + c) * sizeof(T), sizeof(T));
    return value;
}

// The frame after `position` of `buffer`: the next one of the buffer, else (looping) the loop's
// start plus the excess, else the next queued buffer's if it lies inside it, else the frame itself.
void NextFrame(const ALsource* source, const ALbuffer* buffer, uint32_t position, const ALbuffer** nextBuffer,
               uint32_t* next) {
    uint32_t candidate = position + 1;
    *nextBuffer = buffer;
    *next = candidate;
    if (candidate < buffer->LoopEnd) return;
    const uint32_t excess = candidate - buffer->LoopEnd;
    if (source->looping != 0) {
        // With a loop from 100 to 200 and position 199, the candidate is 200, the excess 0 and the
        // next frame 100. The modulo wraps a longer excess, and an empty loop avoids dividing by
        // zero.
        const uint32_t length = buffer->LoopEnd - buffer->LoopStart;
        *next = buffer->LoopStart + (length > 0 ? excess % length : 0);
        return;
    }
    const ALbuffer* queued = buffer->queueNext;
    if (queued != nullptr && queued->data != nullptr && queued->LoopStart + excess < queued->LoopEnd) {
        *nextBuffer = queued;
        *next = queued->LoopStart + excess;
        return;
    }
    *next = position;
}

// Answers fewer frames than asked when the queue runs out, and 0 when there is nothing to read at
// the position.
template <typename T, int C>
int32_t Fetch(float* block, int32_t frames, const ALbuffer* buffer, const ALsource* source,
              const ALCdevice_struct* device) {
    uint32_t position = source->SamplePosition;
    uint32_t fraction = source->PositionFraction;
    if (buffer->data == nullptr || position >= buffer->LoopEnd) return 0;
    const uint32_t step = static_cast<uint32_t>(AL_SourceStep(source, buffer, device));
    // Most blocks stay inside one buffer: no frame of them nears its end, so the next frame is
    // always the following one and no boundary is checked.
    const uint64_t last = position + ((fraction + static_cast<uint64_t>(step) * static_cast<uint64_t>(frames)) >> 14);
    // At step 16384, 1,600 frames from position 0 reach frame 1600, so this path needs a LoopEnd
    // above 1601. The sum is made in 64 bits so a long block cannot wrap it.
    if (frames > 0 && last + 1 < buffer->LoopEnd) {
        for (int32_t i = 0; i < frames; ++i) {
            const float f = static_cast<float>(fraction) * kFractionScale;
            for (int c = 0; c < C; ++c) {
                const float here = SampleToFloat<T>(SampleAt<T, C>(buffer, position, c));
                const float there = SampleToFloat<T>(SampleAt<T, C>(buffer, position + 1, c));
                block[i * C + c] = (1.0F - f) * here + f * there;
            }
            // The whole frames carry into the position and the low 14 bits remain: fraction 8192
            // plus step 24576 gives 32768, which is two frames and fraction 0.
            fraction += step;
            position += fraction >> 14;
            fraction &= 0x3fff;
        }
        return frames;
    }
    // Before the first frame the next one does not loop back.
    const ALbuffer* nextBuffer = buffer;
    uint32_t next = position + 1;
    if (next >= buffer->LoopEnd) {
        const ALbuffer* queued = buffer->queueNext;
        if (queued != nullptr && queued->data != nullptr && queued->LoopStart < queued->LoopEnd) {
            nextBuffer = queued;
            next = queued->LoopStart;
        } else {
            next = position;
        }
    }
    for (int32_t i = 0; i < frames; ++i) {
        const float f = static_cast<float>(fraction) * kFractionScale;
        for (int c = 0; c < C; ++c) {
            const float here = SampleToFloat<T>(SampleAt<T, C>(buffer, position, c));
            const float there = SampleToFloat<T>(SampleAt<T, C>(nextBuffer, next, c));
            block[i * C + c] = (1.0F - f) * here + f * there;
        }
        fraction += step;
        position += fraction >> 14;
        fraction &= 0x3fff;
        // One large step can pass more than one loop or a short queued buffer, so this repeats
        // until the position lies inside the current buffer.
        while (position >= buffer->LoopEnd) {
            if (source->looping != 0) {
                const uint32_t length = buffer->LoopEnd - buffer->LoopStart;
                // With an empty loop the assignment below would leave the position unchanged and
                // this loop would never end.
                if (length == 0) return i;
                position = buffer->LoopStart + (position - buffer->LoopEnd);
            } else if (buffer->queueNext != nullptr && buffer->queueNext->data != nullptr) {
                position = buffer->queueNext->LoopStart + (position - buffer->LoopEnd);
                buffer = buffer->queueNext;
            } else {
                // The chain ends: frame i, just made, is its last one and is heard.
                return i + 1;
            }
        }
        NextFrame(source, buffer, position, &nextBuffer, &next);
    }
    return frames;
}

} // namespace

// The table has five entries for each channel count, indexed by bytes per sample: 16-bit stereo is
// 2 * 5 + 2 = 12. Null means an unsupported shape, which the caller must test for.
ALFetchRoutine AL_FetchRoutine(int32_t channels, int32_t bytes) {
    static const ALFetchRoutine kTable[15] = {
        nullptr, nullptr,                 nullptr,                  nullptr, nullptr,
        nullptr, Fetch<uint8_t, 1>,       Fetch<int16_t, 1>,        nullptr, Fetch<float, 1>,
        nullptr, Fetch<uint8_t, 2>,       Fetch<int16_t, 2>,        nullptr, Fetch<float, 2>,
    };
    if (channels < 0 || channels > 2 || bytes < 0 || bytes > 4) return nullptr;
    return kTable[channels * 5 + bytes];
}
