#pragma once

#include <cstdint>

struct ALCcontext;
struct ALCdevice_struct;

// The oldest layer of the audio subsystem. What the engine uses of it: opening the device layer at
// start-up and turning RIFF WAV bytes into AL buffers.
class SoundHardware {
public:
    float masterVolume = 1.0F;

    // Opens the device layer (device, context, current context) unless a context is current
    // already; nothing with "-noaudio". A pending AL error is printed.
    void Init();
    // Closes what Init opened (the device's thread joined); a layer it found open stays.
    void Quit();
    bool Opened() const { return m_context != nullptr; }

private:
    ALCcontext* m_context = nullptr;
    ALCdevice_struct* m_device = nullptr;
};

// An AL buffer of the PCM data of a RIFF WAV (8 or 16 bits, one or two channels); 0 when the
// bytes break a rule. The buffer points at the bytes, which must outlive it.
uint32_t SoundHardware_LoadWAV(const uint8_t* bytes, uint32_t length);
