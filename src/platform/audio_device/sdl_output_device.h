#pragma once

#include <SDL2/SDL_audio.h>

#include <vector>

#include "platform/audio_device/alc_device.h"

// The output device over SDL's audio: SDL's callback is the device thread, mixing exactly the
// frames SDL asks for, in the float format at the rate and channel count SDL settles on. Only 1,
// 2, 4, 6 or 8 channels are kept (any other count is opened as stereo and SDL converts); SDL's
// 7.1 order puts the back pair before the side pair, which the callback swaps back.
class ALCdevice_sdl : public ALCdevice_struct {
public:
    ~ALCdevice_sdl() override;
    void OpenPlayback(const char* name) override;
    void ClosePlayback() override;
    void ResetPlayback() override;
    void StartPlayback() override;
    void StopPlayback() override;

    // Whether SDL stopped the device for good (the output was taken away).
    bool DeviceLost() const;
    SDL_AudioDeviceID DeviceId() const { return m_device; }

private:
    static void Callback(void* device, Uint8* stream, int length);
    void Fill(Uint8* stream, int length);

    SDL_AudioDeviceID m_device = 0;
    bool m_subsystem = false;
    int32_t m_channels = 0;
    std::vector<float> m_reorder; // the 7.1 block in the mixer's speaker order
};

// The output format the device settles on for a channel count SDL gives (0 for a count it does
// not keep).
int32_t SDLAudio_FloatFormatForChannels(int32_t channels);

// Whether SDL's output is its dummy driver (chosen only when asked for by name), which plays
// nothing; the layer above puts a silent device of its own in its place.
bool SDLAudio_OutputIsDummy();
// SDL's audio kept started (or let go) as an open output device keeps it, for the device that
// stands in for one.
bool SDLAudio_Hold();
void SDLAudio_Release();

// The shape SDL's output is asked for: 48,000 Hz float stereo in blocks of this many frames.
constexpr int32_t kSDLAudioBlockFrames = 1024;
