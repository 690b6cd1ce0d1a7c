/*
 * Mixes the playing sources into one output block, then moves them on. For a selected source,
 * CalcSourceParams works out gains and pitch, a fetch routine fills the shared source block, and
 * MixRamp adds that to the shared mix block, which WriteOutput converts at the end. Mixing leaves
 * the play positions alone; aluAdvanceSources moves them afterwards, relying on the
 * updatePitchFactor and MixCount that the mix stored. Both passes hold the context's lock while
 * they walk its source list.
 */
#include "audio/al/alu_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "audio/al/al_state.h"
#include "audio/al/alu_panning.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"

namespace {

// Used both to size the source block and to choose what is mixed; the two walks must agree, or a
// wide source could overrun the block.
bool Selected(const ALsource* source, const ALCdevice_struct* device) {
    return source->state == AL_PLAYING && source->CurrentBuffer != nullptr &&
           (source->ListenerMask & device->DeviceMask) != 0;
}

// Makes sure a block holds `floats` floats: a larger one replaces it, zero-filled.
void Reserve(float** block, int64_t* capacity, int64_t floats) {
    // Blocks grow and never shrink, so a steady update size allocates once. Growing drops the old
    // contents.
    if (*capacity >= floats) return;
    MemoryManager_Free(*block);
    *block = static_cast<float*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(floats) * sizeof(float)));
    *capacity = floats;
}

void WriteOutput(const ALCdevice_struct* device, const float* mix, void* output, int64_t samples) {
    switch (AL_FormatBytes(device->Format)) {
    case 2: {
        auto* out = static_cast<int16_t*>(output);
        for (int64_t i = 0; i < samples; ++i) {
            // Clamping comes before the cast because converting an out-of-range float to int16_t
            // is undefined. A mix value of 0.5 becomes 16384, and 1.0 is held at 32767.
            const float scaled = std::clamp(mix[i] * 32768.0F, -32768.0F, 32767.0F);
            out[i] = static_cast<int16_t>(scaled);
        }
        break;
    }
    case 4: std::memcpy(output, mix, static_cast<size_t>(samples) * sizeof(float)); break;
    default: break;
    }
}

struct Vec3 {
    float x, y, z;
};
Vec3 Load(const float* v) { return {v[0], v[1], v[2]}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// A zero vector stays zero rather than turning into NaNs that would spread through the gains.
Vec3 Normalise(Vec3 a) {
    const float length = Length(a);
    if (length <= 0.0F) return {0.0F, 0.0F, 0.0F};
    return {a.x / length, a.y / length, a.z / length};
}

// Keeps a speed one unit inside the limit so the Doppler divisor stays positive. With c = 340 and
// factor 1, vmax is 340, a speed of 400 becomes 339 and the divisor is 1.
float LimitVelocity(float v, float vmax) {
    if (v >= vmax) return vmax - 1.0F;
    if (v <= -vmax) return 1.0F - vmax;
    return v;
}

} // namespace

// A 24,000 Hz buffer on a 48,000 Hz device at pitch 1 and no Doppler shift steps 0.5 * 16384 =
// 8192. Fetching and advancing both call this, so they must see the same pitch values or the next
// block would not continue where this one ended.
int32_t AL_SourceStep(const ALsource* source, const ALbuffer* buffer, const ALCdevice_struct* device) {
    return static_cast<int32_t>(source->updatePitchFactor * source->pitch * static_cast<float>(buffer->frequency) /
                                static_cast<float>(device->Frequency) * 16384.0F);
}

// Here r is the reference distance, m the maximum and k the rolloff. With r = 1, k = 1 and d = 4,
// the inverse and exponent models both give 0.25; the linear model with m = 11 and d = 6 gives
// 0.5.
float AL_DistanceAttenuation(int32_t model, float d, float r, float m, float k) {
    const auto inverse = [&](float distance) {
        const float e = (distance - r) * k + r;
        return (r > 0.0F && e > 0.0F) ? r / e : 1.0F;
    };
    // Nearer than r this exceeds 1: d = 0, r = 1, m = 11, k = 1 gives 1.1. CalcSourceParams bounds
    // the result by the source's maxGain.
    const auto linear = [&](float distance) {
        return m != r ? 1.0F - (std::min(distance, m) - r) * k / (m - r) : 1.0F;
    };
    const auto exponent = [&](float distance) {
        return (distance > 0.0F && r > 0.0F)
                   ? static_cast<float>(std::pow(static_cast<double>(distance / r), static_cast<double>(-k)))
                   : 1.0F;
    };
    const auto clamp = [&](float distance) { return std::min(std::max(distance, r), m); };
    // Falls from 1 at r to 0 at m, so the curve models reach silence at the maximum distance,
    // which a plain inverse does not. With r = 10 and m = 100, distance 55 gives 0.5 to the power
    // 0.55, about 0.68.
    const auto curve = [&](float distance) {
        return static_cast<float>(std::pow(static_cast<double>((m - distance) / (m - r)),
                                           static_cast<double>(distance / m)));
    };
    switch (model) {
    case AL_INVERSE_DISTANCE: return inverse(d);
    // When m is below r there is no range to clamp into, so the clamped models apply no
    // attenuation.
    case AL_INVERSE_DISTANCE_CLAMPED: return m < r ? 1.0F : inverse(clamp(d));
    case AL_LINEAR_DISTANCE: return linear(d);
    case AL_LINEAR_DISTANCE_CLAMPED: return m < r ? 1.0F : linear(clamp(d));
    case AL_EXPONENT_DISTANCE: return exponent(d);
    case AL_EXPONENT_DISTANCE_CLAMPED: return m < r ? 1.0F : exponent(clamp(d));
    case AL_FALLOFF_INVERSE_CURVE: {
        if (r < m) d = clamp(d);
        const float e = (d - r) * k + r;
        return (r > 0.0F && e > 0.0F) ? curve(d) * (r / e) : 1.0F;
    }
    case AL_FALLOFF_EXPONENT_CURVE: {
        if (r < m) d = clamp(d);
        return r > 0.0F ? curve(d) * exponent(d) : 1.0F;
    }
    default: return 1.0F;
    }
}

// Works in listener space: position, velocity and direction are turned into it first, then
// distance and cone give one gain g, and Doppler and panning follow from the same vectors. The
// source is not modified; the caller stores the result.
void CalcSourceParams(const ALsource* source, const ALCcontext* context, const ALCdevice_struct* device, float gain,
                      ALMixParams* out, bool pan) {
    Vec3 position = Load(source->position);
    Vec3 velocity = Load(source->velocity);
    Vec3 direction = Load(source->direction);
    Vec3 listenerVelocity{0.0F, 0.0F, 0.0F};
    // A relative source is already given in the listener's space, so it needs no turning and the
    // listener counts as still.
    if (source->relative == 0) {
        const Vec3 at = Load(context->listenerAt);
        const Vec3 up = Load(context->listenerUp);
        const Vec3 n = Normalise(at);
        const Vec3 v = Normalise(up);
        const Vec3 u = Normalise(Cross(at, up));
        // The axes are right, up and backward. Facing (0, 0, -1) with up (0, 1, 0), right is (1,
        // 0, 0), and a point five units ahead gets z = -5.
        const auto toListener = [&](Vec3 a) { return Vec3{Dot(u, a), Dot(v, a), -Dot(n, a)}; };
        // Only the position is moved by the listener's place; velocities and directions are free
        // vectors and are just rotated.
        position = toListener(position - Load(context->listenerPosition));
        velocity = toListener(velocity);
        direction = toListener(direction);
        listenerVelocity = toListener(Load(context->listenerVelocity));
    }
    const Vec3 toward = Normalise(Vec3{-position.x, -position.y, -position.z});
    direction = Normalise(direction);
    const float distance = Length(position);
    const float r = source->referenceDistance;

    const float attenuation =
        AL_DistanceAttenuation(source->distanceModel, distance, r, source->maxDistance, source->rolloffFactor);
    const float attenuated = attenuation * gain;

    float cone = 1.0F;
    // Rounding can push the dot product of two unit vectors slightly past 1, for which acos gives
    // NaN, hence the clamp.
    const float angle = std::acos(std::clamp(Dot(toward, direction), -1.0F, 1.0F)) * 180.0F / 3.1415927F;
    const float inner = source->coneInnerAngle;
    const float outer = source->coneOuterAngle;
    if (inner <= angle && angle <= outer) {
        // Blends from 1 at the inner angle to coneOuterGain at the outer one: with 60, 120 and an
        // outer gain of 0.2, an angle of 90 gives 0.6. Equal angles skip the division and keep 1.
        if (outer > inner) cone = (angle - inner) / (outer - inner) * (source->coneOuterGain - 1.0F) + 1.0F;
    } else if (angle > outer) {
        cone = source->coneOuterGain;
    }
    float g = cone * attenuated;
    // The minimum is applied last, so it wins if it exceeds the maximum. The listener's gain comes
    // after both limits and is not bounded by them.
    g = std::max(std::min(g, source->maxGain), source->minGain) * context->listenerGain;

    // Channels the device lacks must still hold defined values, because aluMixData copies the
    // whole array.
    std::memset(out->gains, 0, sizeof out->gains);
    const int32_t channels = std::min(device->NumChan, AL_MAX_CHANNELS);
    // A non-spatial source gets the same gain in its output channels and no Doppler shift, but
    // distance and cone are already part of g.
    if (source->NonSpatial != 0) {
        for (int32_t c = 0; c < channels; ++c) out->gains[c] = g;
        out->PitchFactor = 1.0F;
        return;
    }

    const float factor = source->dopplerFactor * context->dopplerFactor;
    if (factor == 0.0F) {
        out->PitchFactor = 1.0F;
    } else {
        const float c = context->speedOfSound * context->dopplerVelocity;
        const float vmax = c / factor;
        const float vs = LimitVelocity(Dot(toward, velocity), vmax);
        const float vl = LimitVelocity(Dot(toward, listenerVelocity), vmax);
        // `toward` points from the source to the listener, so a positive source speed is an
        // approach. With c = 340, factor 1 and a source approaching at 34, the pitch factor is 340
        // / 306, about 1.11.
        out->PitchFactor = (c - vl * factor) / (c - vs * factor);
    }

    // Inside the reference distance the direction shrinks below unit length, so a near source
    // spreads over the speakers instead of jumping sides as it passes. At half that distance
    // `directed` is at most 0.5.
    const float reach = std::max(distance, r);
    float x = position.x;
    float z = position.z;
    if (reach > 0.0F) {
        x /= reach;
        z /= reach;
    }
    const int32_t row = aluCart2LUTpos(-z, x);
    const float directed = std::sqrt(x * x + z * z);
    // The undirected share goes evenly to the channels at equal total power: in stereo a source at
    // the listener gives 0.707 to each. A source straight overhead is spread the same way, as
    // height does not count in `directed`.
    const float ambient = (1.0F / std::sqrt(static_cast<float>(device->NumChan))) * (1.0F - directed);
    const float* gains = device->PanningLUT + row * AL_MAX_CHANNELS;
    for (int32_t c = 0; c < channels; ++c) {
        const int32_t speaker = device->Speaker2Chan[c];
        // The table's columns are speakers, not output channels, so the channel is mapped first.
        out->gains[c] = (speaker == LFE || !pan) ? g : (directed * gains[speaker] + ambient) * g;
    }
}

// A mono source has weight 1 because the panning gains already place it. Stereo is routed by
// channel number: on six channels the left goes to 0 and 4, the right to 1 and 5, and channels 2
// and 3 take half of both.
float AL_RouteWeight(int32_t s, int32_t k, int32_t j, int32_t channel) {
    if (s == 1) return 1.0F;
    if (s != 2) return 0.0F;
    switch (k) {
    case 1: return 0.5F;
    case 2: return j == channel ? 1.0F : 0.0F;
    case 4: return (channel == j || channel == j + 2) ? 1.0F : 0.0F;
    case 6:
        if (channel == 2 || channel == 3) return 0.5F;
        return (channel == j || channel == j + 4) ? 1.0F : 0.0F;
    case 8:
        if (channel == 2 || channel == 3) return 0.5F;
        return (channel == j || channel == j + 4 || channel == j + 6) ? 1.0F : 0.0F;
    default: return 0.0F;
    }
}

void MixRamp(int32_t sourceChannels, const float* sourceBlock, int32_t deviceChannels, float* output, float* current,
             const float* target, int32_t rampLength, int32_t offset, int32_t frames) {
    // A ramp length of 0 makes the slope zero, so the block plays at the current gains; callers
    // then pass a current equal to the target.
    const float scale = rampLength >= 1 ? 1.0F / static_cast<float>(rampLength) : 0.0F;
    for (int32_t j = 0; j < sourceChannels; ++j) {
        for (int32_t k = 0; k < deviceChannels; ++k) {
            const float w = AL_RouteWeight(sourceChannels, deviceChannels, j, k);
            float g = w * current[k];
            const float h = (w * target[k] - g) * scale;
            int32_t t = 0;
            // From 0 to 1 over 1,600 frames the slope is 0.000625 a frame. A slope within float
            // epsilon is treated as steady, and the loop further down mixes the whole block.
            if (std::fabs(h) > 1.1920929e-07F) {
                // A source that ended early has fewer frames than the ramp, and reading past them
                // would mix stale samples.
                const int32_t ramped = std::min(frames, rampLength);
                for (; t < ramped; ++t) {
                    output[(offset + t) * deviceChannels + k] += g * sourceBlock[t * sourceChannels + j];
                    g += h;
                }
                if (t == rampLength) g = target[k];
                current[k] = g;
            }
            // The steady part is skipped at gains of 0.001 or less, which is -60 dB. This saves
            // the work for speakers the source is not panned to.
            if (std::fabs(g) > 0.001F) {
                float* out = output + static_cast<ptrdiff_t>(offset) * deviceChannels + k;
                const float* in = sourceBlock + j;
                for (; t < frames; ++t) out[t * deviceChannels] += g * in[t * sourceChannels];
            }
        }
    }
}

void aluMixData(ALCdevice_struct* device, void* output, int32_t frames, bool rampAndPan) {
    ALState& state = AL_State();
    ALCcontext* context;
    {
        // The context is locked while currentGuard is still held, so a change of context made
        // under that guard cannot come between the load and the lock. The guard is then dropped
        // and mixing holds the context's lock alone.
        std::lock_guard<std::mutex> guard(state.currentGuard);
        context = state.current.load();
        if (context == nullptr) return;
        Mutex_Lock(&context->lock);
    }
    // One source block serves all sources in turn, so it is sized for the one with the most
    // channels.
    int32_t widest = 1;
    for (ALsource* source = context->sourceHead; source != nullptr; source = source->next)
        if (Selected(source, device)) widest = std::max(widest, AL_FormatChannels(source->CurrentBuffer->format));
    const int32_t channels = AL_FormatChannels(device->Format);
    const int64_t samples = static_cast<int64_t>(frames) * channels;
    Reserve(&state.mixBlock, &state.mixBlockFloats, samples);
    Reserve(&state.sourceBlock, &state.sourceBlockFloats, static_cast<int64_t>(frames) * widest);
    std::memset(state.mixBlock, 0, static_cast<size_t>(samples) * sizeof(float));
    // Read once, so that start delays in this block are all measured from the same previous mix.
    const int64_t lastMix = state.LastMixTime.load();

    for (ALsource* source = context->sourceHead; source != nullptr; source = source->next) {
        if (!Selected(source, device)) continue;
        const ALbuffer* buffer = source->CurrentBuffer;
        int32_t offset = 0;
        int32_t toMix = frames;
        source->MixCount = 0;
        // A source started since the last mix begins part-way into the block. At 48,000 Hz for
        // both buffer and device, a start 10,000 µs after that mix gives offset 480, leaving 1,120
        // of 1,600 frames. MixCount passes that count to aluAdvanceSources.
        if (source->SamplePosition == 0 && lastMix > 0) {
            const int64_t delay = (source->playTime - lastMix) * buffer->frequency / 1000000;
            if (delay >= 1 && delay < frames) {
                offset = static_cast<int32_t>(delay);
                toMix = frames - offset;
                source->MixCount = toMix;
            }
        }
        int32_t rampLength = toMix;
        // A first mix has no earlier gains to ramp from, so it starts at its full target at once
        // instead of fading from stale values.
        if (source->FirstMix != 0) {
            source->AppliedGain = source->Gain;
            CalcSourceParams(source, context, device, source->Gain, &source->MixParams, rampAndPan);
            source->FirstMix = 0;
            rampLength = 0;
        }
        ALMixParams target;
        CalcSourceParams(source, context, device, source->Gain, &target, rampAndPan);
        const int32_t sourceChannels = AL_FormatChannels(buffer->format);
        const int32_t bytes = AL_FormatBytes(buffer->format);
        const ALFetchRoutine fetch = AL_FetchRoutine(sourceChannels, bytes);
        if (fetch == nullptr) {
            OutputConsole->Output("no mixing function for %d source channels %d source bytes\n", sourceChannels, bytes);
            // The source goes unheard but stays in the playing state, so aluAdvanceSources still
            // moves it.
            continue;
        }
        // Must be set before the fetch, whose step depends on it; aluAdvanceSources reads it again
        // afterwards.
        source->updatePitchFactor = target.PitchFactor;
        const int32_t produced = fetch(state.sourceBlock, toMix, buffer, source, device);
        const int32_t n = std::min(produced, toMix);
        // A copy, because MixRamp changes the current gains as it goes.
        float current[AL_MAX_CHANNELS];
        std::memcpy(current, rampAndPan ? source->MixParams.gains : target.gains, sizeof current);
        MixRamp(sourceChannels, state.sourceBlock, channels, state.mixBlock, current, target.gains,
                rampAndPan ? rampLength : 0, offset, n);
        // The next update ramps from these gains, which avoids a click at the block boundary.
        source->MixParams = target;
        source->AppliedGain = source->Gain;
    }
    WriteOutput(device, state.mixBlock, output, samples);
    state.LastMixTime.store(Timing_Time());
    // The lock was taken by hand, so a return added between there and here would have to release
    // it.
    Mutex_Unlock(&context->lock);
}

void aluAdvanceSources(ALCdevice_struct* device, int32_t frames) {
    ContextLock lock;
    if (lock.context == nullptr) return;
    for (ALsource* source = lock.context->sourceHead; source != nullptr; source = source->next) {
        // The listener mask is not tested, so a playing source this device does not hear keeps its
        // place in time.
        if (source->state != AL_PLAYING || source->CurrentBuffer == nullptr) continue;
        const uint32_t n = static_cast<uint32_t>(source->MixCount > 0 ? source->MixCount : frames);
        const uint32_t step = static_cast<uint32_t>(AL_SourceStep(source, source->CurrentBuffer, device));
        // With step 8192 and 1,600 frames the sum is 13,107,200, which moves the position on by
        // 800 frames.
        const uint32_t t = source->PositionFraction + step * n;
        source->SamplePosition += t >> 14;
        source->PositionFraction = t & 0x3fff;
        while (source->CurrentBuffer != nullptr && source->SamplePosition >= source->CurrentBuffer->LoopEnd) {
            ALbuffer* buffer = source->CurrentBuffer;
            if (source->looping != 0 && buffer->LoopEnd > buffer->LoopStart) {
                // Subtracting the loop's length keeps the overshoot: in a loop from 100 to 200,
                // position 205 becomes 105.
                source->SamplePosition -= buffer->LoopEnd - buffer->LoopStart;
            } else if (source->queueFirst != nullptr) {
                source->SamplePosition -= buffer->LoopEnd;
                source->CurrentBuffer = buffer->queueNext;
                ++source->BuffersProcessed;
                // The last queued buffer has been played, so the source stops; the null buffer
                // also ends the loop.
                if (source->CurrentBuffer == nullptr) {
                    source->state = AL_STOPPED;
                    source->SamplePosition = 0;
                }
            } else {
                source->state = AL_STOPPED;
                source->SamplePosition = 0;
                // CurrentBuffer is still set here, so without the break a buffer whose LoopEnd is
                // 0 would keep this loop running forever.
                break;
            }
        }
    }
}

void AL_MixCallback(ALCdevice_struct* device, void* output, int32_t frames) {
    if (AL_State().current.load() == nullptr) {
        // Zero bytes are silence in both the 16-bit and float formats that WriteOutput produces.
        std::memset(output, 0, static_cast<size_t>(frames) * static_cast<size_t>(device->FrameBytes()));
        return;
    }
    aluMixData(device, output, frames, true);
    aluAdvanceSources(device, frames);
}
