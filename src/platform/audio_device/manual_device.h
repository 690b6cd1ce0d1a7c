#pragma once

#include <cstdint>

#include "platform/audio_device/alc_device.h"

// An output device without a thread, for tests and benchmarks: nothing mixes until `Render` asks
// for a number of frames, so every block is exactly reproducible. Its format is whatever the test
// sets before the device opens (stereo 16-bit by default).
class ALCdevice_manual : public ALCdevice_struct {
public:
    // Mixes `frames` frames of the device's format into output (and advances the sources).
    void Render(void* output, int32_t frames) { MixBlock(output, frames); }
};
