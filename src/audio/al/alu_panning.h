#pragma once

#include <cstdint>

#include "platform/audio_device/alc_device.h"

// Speakers, by id.
enum ALSpeaker : int32_t {
    FRONT_LEFT = 0,
    FRONT_RIGHT = 1,
    FRONT_CENTER = 2,
    LFE = 3,
    BACK_LEFT = 4,
    BACK_RIGHT = 5,
    BACK_CENTER = 6,
    SIDE_LEFT = 7,
    SIDE_RIGHT = 8,
};

// From the device's output format: how many output channels are panned, which speaker each
// output channel feeds, and the 512-row table of constant-power speaker gains by direction.
void ALu_InitPanning(ALCdevice_struct* device);

// The table row (0..511) of a direction in listener space: re = -z (ahead), im = x (right).
int32_t aluCart2LUTpos(float re, float im);

// Applies the configured layout text of `key` to the first `count` entries of the angle and
// speaker lists, then sorts those entries by angle.
void ALu_ParseSpeakerLayout(const char* key, float* angles, int32_t* speakers, int32_t count);
