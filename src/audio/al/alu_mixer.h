#pragma once

#include <cstdint>

#include "audio/al/al_records.h"

// The mixer: the current context's playing sources, resampled by their 14-bit fixed-point steps,
// attenuated, panned and ramped from the last update's gains to this one's, summed into a float
// block and written in the device's format. A device mixes one block with `aluMixData`, then
// moves the sources on by the same frames with `aluAdvanceSources`.

void aluMixData(ALCdevice_struct* device, void* output, int32_t frames, bool rampAndPan);
void aluAdvanceSources(ALCdevice_struct* device, int32_t frames);

// The callback the layer hands every device: one block mixed and the sources advanced; silence
// without a current context.
void AL_MixCallback(ALCdevice_struct* device, void* output, int32_t frames);

// The target gains of every output channel and the pitch factor of a source for this update.
void CalcSourceParams(const ALsource* source, const ALCcontext* context, const ALCdevice_struct* device, float gain,
                      ALMixParams* out, bool pan);

// The attenuation of a source at distance d by its own distance model.
float AL_DistanceAttenuation(int32_t model, float distance, float reference, float maxDistance, float rolloff);

// The step of a source for one update, in 1/16384 frames.
int32_t AL_SourceStep(const ALsource* source, const ALbuffer* buffer, const ALCdevice_struct* device);

// Adds the source block into the mix block with the routing weights, ramping each output
// channel's gain from current to target over `rampLength` frames.
void MixRamp(int32_t sourceChannels, const float* sourceBlock, int32_t deviceChannels, float* output,
             float* current, const float* target, int32_t rampLength, int32_t offset, int32_t frames);
// The weight of source channel j in output channel k.
float AL_RouteWeight(int32_t sourceChannels, int32_t deviceChannels, int32_t j, int32_t k);

// Resamples one source into the source block; answers the frames produced.
using ALFetchRoutine = int32_t (*)(float* block, int32_t frames, const ALbuffer* buffer, const ALsource* source,
                                   const ALCdevice_struct* device);
ALFetchRoutine AL_FetchRoutine(int32_t channels, int32_t bytes);
