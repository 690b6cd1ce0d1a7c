/*
 * Plays the layer's mix through SDL's default output. Opening settles the format, rate and channel
 * count, and starting lets SDL's callback run, which mixes straight into SDL's buffer or, for 7.1,
 * through a reordering buffer. A failed step sets the shared failure flag instead of returning an
 * error, and closing undoes whatever part of the opening succeeded.
 */
#include "platform/audio_device/sdl_output_device.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/audio_device/al_enums.h"

namespace {

// A null name picks the default device, and the 0 asks for playback rather than recording.
SDL_AudioDeviceID OpenWith(SDL_AudioSpec* want, SDL_AudioSpec* have, int allowed) {
    return SDL_OpenAudioDevice(nullptr, 0, want, have, allowed);
}

} // namespace

int32_t SDLAudio_FloatFormatForChannels(int32_t channels) {
    switch (channels) {
    case 1: return AL_FORMAT_MONO_FLOAT32;
    case 2: return AL_FORMAT_STEREO_FLOAT32;
    case 4: return AL_FORMAT_QUAD32;
    case 6: return AL_FORMAT_51CHN32;
    case 8: return AL_FORMAT_71CHN32;
    default: return 0;
    }
}

bool SDLAudio_OutputIsDummy() {
    // The driver is known only while the subsystem runs, so it is started just for this question;
    // SDL counts starts, which leaves an already open device undisturbed.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool dummy = driver != nullptr && std::strcmp(driver, "dummy") == 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return dummy;
}

// Each successful hold needs one release, since SDL stops the subsystem only when its count of
// starts is used up.
bool SDLAudio_Hold() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

void SDLAudio_Release() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

ALCdevice_sdl::~ALCdevice_sdl() { ClosePlayback(); }

void ALCdevice_sdl::OpenPlayback(const char*) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        StepFailed = true;
        return;
    }
    m_subsystem = true;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kSDLAudioBlockFrames;
    want.callback = Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The sample format is not among the allowed changes, so it stays float whatever the hardware
    // uses.
    m_device = OpenWith(&want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (m_device != 0 && SDLAudio_FloatFormatForChannels(have.channels) == 0) {
        // A count the panning has no layout for: stereo, converted by SDL.
        SDL_CloseAudioDevice(m_device);
        m_device = OpenWith(&want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    }
    if (m_device == 0) {
        StepFailed = true;
        return;
    }
    // The device is still paused here, so these fields are set before the callback first divides
    // by the channel count.
    m_channels = have.channels;
    Format = SDLAudio_FloatFormatForChannels(m_channels);
    Frequency = have.freq;
    NumUpdates = 1;
    NumChan = m_channels;
    // Allocated once here so that the callback need not allocate: 1024 frames of eight channels
    // make 8192 floats.
    if (m_channels == 8) m_reorder.assign(static_cast<size_t>(std::max<int>(have.samples, kSDLAudioBlockFrames)) * 8, 0.0F);
}

// Safe to repeat, as each part is undone only if it is still held; the device goes before the
// subsystem it runs on.
void ALCdevice_sdl::ClosePlayback() {
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device); // waits for a running callback
        m_device = 0;
    }
    if (m_subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystem = false;
    }
}

void ALCdevice_sdl::ResetPlayback() {
    if (m_device == 0) StepFailed = true;
}

void ALCdevice_sdl::StartPlayback() {
    if (m_device == 0) {
        StepFailed = true;
        return;
    }
    SDL_PauseAudioDevice(m_device, 0);
}

void ALCdevice_sdl::StopPlayback() {
    if (m_device != 0) SDL_PauseAudioDevice(m_device, 1);
}

bool ALCdevice_sdl::DeviceLost() const {
    // SDL also reports an unknown device as stopped, so the id check keeps a closed device from
    // counting as lost.
    return m_device != 0 && SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED;
}

void ALCdevice_sdl::Callback(void* device, Uint8* stream, int length) {
    static_cast<ALCdevice_sdl*>(device)->Fill(stream, length);
}

void ALCdevice_sdl::Fill(Uint8* stream, int length) {
    const int32_t frameBytes = static_cast<int32_t>(sizeof(float)) * m_channels;
    int32_t frames = length / frameBytes;
    if (m_channels != 8) {
        MixBlock(stream, frames);
        return;
    }
    // The mixer's 7.1 order is FL FR FC LFE SL SR BL BR; SDL's is FL FR FC LFE BL BR SL SR.
    float* out = reinterpret_cast<float*>(stream);
    const int32_t capacity = static_cast<int32_t>(m_reorder.size() / 8);
    // A request larger than the buffer is mixed in pieces: with room for 1024 frames, 2500 become
    // 1024, 1024 and 452.
    while (frames > 0) {
        const int32_t n = std::min(frames, capacity);
        MixBlock(m_reorder.data(), n);
        for (int32_t i = 0; i < n; ++i) {
            const float* from = &m_reorder[static_cast<size_t>(i) * 8];
            float* to = out + static_cast<size_t>(i) * 8;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = from[3];
            // The back pair moves from slots 6 and 7 to 4 and 5, and the side pair the other way.
            to[4] = from[6];
            to[5] = from[7];
            to[6] = from[4];
            to[7] = from[5];
        }
        out += static_cast<size_t>(n) * 8;
        frames -= n;
    }
}
