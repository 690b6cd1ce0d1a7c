#pragma once

#include <SDL2/SDL_audio.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/audio_device/alc_device.h"

// A capture device over SDL's audio, opened by the exact name SDL lists, at 16,000 Hz mono signed
// 16-bit, which SDL converts to. Its callback takes every packet whole into the ring the layer
// handed it (silence while capturing is off, so the ring fills as time passes); what does not fit
// is dropped, never an unread sample overwritten.
class ALCdevice_capture_sdl : public ALCdevice_struct {
public:
    static constexpr int32_t kRate = 16000;

    ALCdevice_capture_sdl(std::string name, ALCaptureRing* ring);
    ~ALCdevice_capture_sdl() override;
    void OpenCapture(int32_t frequency, int32_t bufferSize) override;
    void CloseCapture() override;
    void StartCapture() override { m_capturing.store(true); }
    void StopCapture() override { m_capturing.store(false); }
    int32_t CaptureSamples(void* buffer, int32_t count) override;
    int32_t AvailableSamples() override;

    bool IsOpen() const { return m_device != 0; }

private:
    static void Callback(void* device, Uint8* stream, int length);

    std::string m_name;
    ALCaptureRing* m_ring; // the layer's, which outlives the device
    SDL_AudioDeviceID m_device = 0;
    bool m_subsystem = false;
    std::atomic<bool> m_capturing{false};
};

// The names of the capture devices SDL lists, in its order.
std::vector<std::string> SDLAudio_CaptureDeviceNames();
