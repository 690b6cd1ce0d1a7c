#pragma once

#include <cfloat>
#include <cstdint>

#include "foundation/run/mutex.h"
#include "platform/audio_device/al_enums.h"
#include "platform/audio_device/alc_device.h"

// The records of the audio device layer: one context with its listener, numbered sources and
// buffers. The mixer reads them from the device thread under the context's "ALC" lock.

struct ALbuffer {
    ALbuffer* next = nullptr;
    ALbuffer* previous = nullptr;
    // The queue of the source that holds it (a buffer belongs to at most one queue).
    ALbuffer* queueNext = nullptr;
    ALbuffer* queuePrevious = nullptr;
    uint8_t* data = nullptr; // the caller's memory unless OwnsData
    int32_t size = 0;
    int32_t format = 0;
    int32_t frequency = 0;
    uint32_t LoopStart = 0;
    uint32_t LoopEnd = 0;
    uint32_t flags = 0;
    uint32_t id = 0;
    char* name = nullptr;
};
constexpr uint32_t AL_BUFFER_OWNS_DATA = 1;

struct ALMixParams {
    float gains[AL_MAX_CHANNELS];
    float PitchFactor;
};

struct ALsource {
    ALsource* next = nullptr;
    ALsource* previous = nullptr;
    ALbuffer* queueFirst = nullptr;
    ALbuffer* queueLast = nullptr;
    int32_t BuffersQueued = 0;
    int32_t BuffersProcessed = 0;
    uint32_t ListenerMask = 1;
    uint32_t id = 0;
    int32_t state = AL_INITIAL;
    uint8_t FirstMix = 0;
    uint8_t NonSpatial = 0;
    ALMixParams MixParams{};
    int64_t playTime = 0; // microseconds
    int32_t MixCount = 0;
    float pitch = 1.0F;
    float AppliedGain = 1.0F;
    float Gain = 1.0F;
    float coneOuterGain = 0.0F;
    float minGain = 0.0F;
    float maxGain = 1.0F;
    float coneInnerAngle = 360.0F;
    float coneOuterAngle = 360.0F;
    float referenceDistance = 1.0F;
    float maxDistance = FLT_MAX;
    float rolloffFactor = 1.0F;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    uint8_t relative = 0;
    uint8_t looping = 0;
    int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t SamplePosition = 0;
    uint32_t PositionFraction = 0; // 14 bits
    float dopplerFactor = 1.0F;
    ALbuffer* CurrentBuffer = nullptr;
    int32_t sourceType = AL_UNDETERMINED;
    float updatePitchFactor = 0.0F; // the pitch factor in force for the current update
};

struct ALCcontext {
    int32_t DistanceModel = AL_NONE;
    float listenerPosition[3] = {};
    float listenerVelocity[3] = {};
    float listenerUp[3] = {0.0F, 1.0F, 0.0F};
    float listenerAt[3] = {0.0F, 0.0F, -1.0F};
    float listenerGain = 1.0F;
    float dopplerFactor = 1.0F;
    float dopplerVelocity = 1.0F;
    float speedOfSound = 343.3F;
    uint32_t PlayListenerMask = 1;
    Mutex lock{};
    ALsource* sourceHead = nullptr;
    ALsource* sourceTail = nullptr;
    uint32_t nextSourceId = 1;
    ALsource* freeSources = nullptr;
    ALbuffer* bufferHead = nullptr;
    ALbuffer* bufferTail = nullptr;
    uint32_t nextBufferId = 1;
    ALCdevice_struct* device = nullptr;
};
