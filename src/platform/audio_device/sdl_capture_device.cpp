/*
 * Records through an SDL callback that writes into the layer's ring, which the reading methods
 * then drain without touching SDL. The callback runs from a successful open until the close, and
 * starting or stopping capture only switches between real samples and silence.
 */
#include "platform/audio_device/sdl_capture_device.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <utility>

ALCdevice_capture_sdl::ALCdevice_capture_sdl(std::string name, ALCaptureRing* ring)
    : m_name(std::move(name)), m_ring(ring) {}

// The device must be closed before the members go, because the callback reaches them through its
// user pointer.
ALCdevice_capture_sdl::~ALCdevice_capture_sdl() { CloseCapture(); }

void ALCdevice_capture_sdl::OpenCapture(int32_t frequency, int32_t) {
    if (m_device != 0) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    m_subsystem = true;
    SDL_AudioSpec want{};
    want.freq = frequency;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = this;
    // The 1 asks for a recording device; allowing no changes makes SDL convert to the wanted
    // format.
    m_device = SDL_OpenAudioDevice(m_name.c_str(), 1, &want, nullptr, 0);
    // SDL opens devices paused, so the callback needs this to begin.
    if (m_device != 0) SDL_PauseAudioDevice(m_device, 0);
}

void ALCdevice_capture_sdl::CloseCapture() {
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystem = false;
    }
}

int32_t ALCdevice_capture_sdl::CaptureSamples(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    // Mono 16-bit samples take two bytes each: 100 samples ask the ring for 200.
    return m_ring->Read(buffer, count * 2);
}

int32_t ALCdevice_capture_sdl::AvailableSamples() { return static_cast<int32_t>(m_ring->Available() / 2); }

void ALCdevice_capture_sdl::Callback(void* device, Uint8* stream, int length) {
    auto* self = static_cast<ALCdevice_capture_sdl*>(device);
    if (!self->m_capturing.load()) std::memset(stream, 0, static_cast<size_t>(length));
    self->m_ring->Write(stream, length);
}

std::vector<std::string> SDLAudio_CaptureDeviceNames() {
    std::vector<std::string> names;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return names;
    const int count = SDL_GetNumAudioDevices(1);
    for (int index = 0; index < count; ++index) {
        // SDL owns the name, so it is copied before the subsystem is let go.
        const char* name = SDL_GetAudioDeviceName(index, 1);
        if (name != nullptr) names.emplace_back(name);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}
