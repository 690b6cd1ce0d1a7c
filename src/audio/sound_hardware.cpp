/*
 * Opens and closes the engine's audio output through the AL layer, and turns WAV bytes into AL
 * buffers. Init makes a device, then a context on it, then makes that context current, and keeps
 * the two handles only when all three steps succeed; Quit takes down just what those handles name.
 * SoundHardware_LoadWAV uses neither handle, but its AL calls act on the current context, so one
 * has to be current before it runs.
 */
#include "audio/sound_hardware.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/text/console.h"
#include "script/package/package_bytes.h"

namespace {

void ReportALError() {
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR) OutputConsole->Output("AL Error : %08x(%d)\n", static_cast<uint32_t>(error), error);
}

} // namespace

void SoundHardware::Init() {
    if (g_CommandLine.noAudio) return;
    // A context made current elsewhere is used as it is: both handles stay null, so Opened answers
    // false.
    if (alcGetCurrentContext() == nullptr) {
        // A head-less run takes no output device of the system; its sounds still play, silently.
        ALCdevice_struct* device = g_CommandLine.headless ? ALC_OpenSilentDevice() : alcOpenDevice(nullptr);
        if (device != nullptr) {
            ALCcontext* context = alcCreateContext(device);
            if (context != nullptr && alcMakeContextCurrent(context)) {
                m_context = context;
                m_device = device;
            } else {
                // A half-opened layer is taken down in reverse, context before device, and the
                // members stay null.
                if (context != nullptr) alcDestroyContext(context);
                alcCloseDevice(device);
            }
        }
    }
    ReportALError();
}

void SoundHardware::Quit() {
    // The layer's own reset may have let them go already; only what it still lists is closed.
    // The device is the context's: the layer replaces one that the system took away.
    ALState& layer = AL_State();
    const bool contextLive =
        std::find(std::begin(layer.contexts), std::end(layer.contexts), m_context) != std::end(layer.contexts);
    if (m_context != nullptr && contextLive) {
        // Asked before the context is destroyed, while it can still name its present device.
        m_device = alcGetContextsDevice(m_context);
        if (alcGetCurrentContext() == m_context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
    }
    const bool deviceLive =
        std::find(std::begin(layer.devices), std::end(layer.devices), m_device) != std::end(layer.devices);
    if (m_device != nullptr && deviceLive) alcCloseDevice(m_device);
    m_context = nullptr;
    m_device = nullptr;
}

uint32_t SoundHardware_LoadWAV(const uint8_t* bytes, uint32_t length) {
    if (bytes == nullptr || length < 12) return 0;
    if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return 0;
    bool haveFormat = false;
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint32_t rate = 0;
    uint64_t at = 12;
    while (at + 8 <= length) {
        const uint8_t* chunk = bytes + at;
        const uint32_t size = Package_ReadU32(chunk + 4);
        // The sum is 64-bit because of `at`, so a size near 4 GB cannot wrap round and pass.
        if (at + 8 + size > length) return 0;
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || Package_ReadU16(body) != 1) return 0;
            channels = Package_ReadU16(body + 2);
            rate = Package_ReadU32(body + 4);
            bits = Package_ReadU16(body + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Until a format chunk is read, channels, bits and rate are all 0 and the samples have
            // no meaning.
            if (!haveFormat) return 0;
            int32_t format = 0;
            if (channels == 1 && bits == 8) format = AL_FORMAT_MONO8;
            else if (channels == 1 && bits == 16) format = AL_FORMAT_MONO16;
            else if (channels == 2 && bits == 8) format = AL_FORMAT_STEREO8;
            else if (channels == 2 && bits == 16) format = AL_FORMAT_STEREO16;
            else return 0;
            // The cast for alBufferData would turn a size above 2147483647 negative.
            if (size > 0x7FFFFFFFu) return 0;
            uint32_t buffer = 0;
            alGenBuffers(1, &buffer);
            if (alGetError() != AL_NO_ERROR || buffer == 0) return 0;
            alBufferData(buffer, format, body, static_cast<int32_t>(size), static_cast<int32_t>(rate));
            if (alGetError() != AL_NO_ERROR) {
                alDeleteBuffers(1, &buffer);
                return 0;
            }
            return buffer;
        }
        // RIFF pads an odd chunk with one byte that its size does not count: a chunk of 5 bytes
        // moves on by 8 + 5 + 1 = 14.
        at += 8 + static_cast<uint64_t>(size) + (size & 1u);
    }
    return 0;
}
