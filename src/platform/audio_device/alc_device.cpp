/*
 * Fills a block through the layer's callback, or zeroes it when there is none.
 */
#include "platform/audio_device/alc_device.h"

#include <cstring>

#include "platform/audio_device/al_enums.h"

void ALCdevice_struct::MixBlock(void* output, int32_t frames) {
    if (Mix != nullptr) {
        Mix(this, output, frames);
        return;
    }
    std::memset(output, 0, static_cast<size_t>(frames) * static_cast<size_t>(FrameBytes()));
}

// Stereo 16-bit gives 2 * 2 = 4; an unlisted format gives 0.
int32_t ALCdevice_struct::FrameBytes() const { return AL_FormatBytes(Format) * AL_FormatChannels(Format); }
