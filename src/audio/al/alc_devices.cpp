/*
 * Opens, starts and closes the output and capture devices and answers queries about them. An
 * output goes through open, panning, reset and start, each step checked through the shared error
 * word, and falls back to a null device when the SDL one fails. Devices that start are remembered
 * in the shared state so that AL_ResetState can close them. Capture devices open only by a name
 * from the list that alcGetString last made.
 */
#include <cstring>
#include <string>

#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "audio/al/alc_null_device.h"
#include "audio/al/alu_mixer.h"
#include "audio/al/alu_panning.h"
#include "foundation/containers/ring_buffer.h"
#include "foundation/text/console.h"
#include "platform/audio_device/sdl_capture_device.h"
#include "platform/audio_device/sdl_output_device.h"

namespace {

constexpr int32_t kCaptureRate = 16000;
constexpr int32_t kCaptureRingBytes = 64000;
constexpr size_t kCaptureListBytes = sizeof(ALState::captureList);

// The ring a capture device records into, over the engine's byte ring.
class LayerCaptureRing : public ALCaptureRing {
public:
    int32_t Write(const void* bytes, int32_t length) override { return m_ring.Write(bytes, length); }
    int32_t Read(void* bytes, int32_t length) override { return m_ring.Read(bytes, length); }
    int64_t Available() override { return m_ring.Available(); }

private:
    RingBuffer m_ring{kCaptureRingBytes};
};

// A capture device with the ring it owns; the device closes before its ring goes.
class LayerCaptureDevice : public ALCdevice_capture_sdl {
public:
    // The base class is built before m_ring, so its constructor may keep this address but must not
    // use the ring yet.
    explicit LayerCaptureDevice(const std::string& name) : ALCdevice_capture_sdl(name, &m_ring) {}
    ~LayerCaptureDevice() override { CloseCapture(); }

private:
    LayerCaptureRing m_ring;
};

// SDL's dummy driver plays nothing, but its thread wakes every block even paused: the null device
// in the shape SDL settles on for it (float stereo at 48,000 Hz in SDL's blocks) sleeps while nothing
// plays. It keeps SDL's audio started while it lives, as the SDL device did.
class DummyStandIn : public ALCdevice_null {
public:
    DummyStandIn() : ALCdevice_null(AL_FORMAT_STEREO_FLOAT32, kSDLAudioBlockFrames), m_held(SDLAudio_Hold()) {}
    ~DummyStandIn() override {
        // Released only if the hold succeeded, so holds and releases stay balanced.
        if (m_held) SDLAudio_Release();
    }

private:
    bool m_held;
};

// There are eight slots. A device that finds them full still works, but AL_ResetState will not
// close it.
void Remember(ALCdevice_struct* device) {
    for (ALCdevice_struct*& slot : AL_State().devices) {
        if (slot != nullptr) continue;
        slot = device;
        return;
    }
}

void Forget(ALCdevice_struct* device) {
    for (ALCdevice_struct*& slot : AL_State().devices)
        if (slot == device) slot = nullptr;
}

// One step of the open sequence; a failure is read (and cleared) as the layer's error word.
bool StepPassed(ALCdevice_struct* device) {
    // Devices report failure through their own flag; this clears it and turns it into the error
    // word, so both kinds of failure are read in one place.
    if (device->StepFailed) {
        device->StepFailed = false;
        AL_SetError(AL_INVALID_VALUE);
    }
    return alGetError() == AL_NO_ERROR;
}

// The open sequence's four steps (open, panning, reset, start) with the mixer handed over.
bool RunOpenSteps(ALCdevice_struct* device) {
    // The callback is set before the device starts, because a started device may ask for a mix at
    // once.
    device->Mix = AL_MixCallback;
    device->OpenPlayback(nullptr);
    if (!StepPassed(device)) return false;
    ALu_InitPanning(device);
    if (!StepPassed(device)) return false;
    device->ResetPlayback();
    if (!StepPassed(device)) return false;
    device->StartPlayback();
    return StepPassed(device);
}

ALCdevice_struct* OpenOutput(const char* name) {
    if (SDLAudio_OutputIsDummy()) {
        auto* silent = new DummyStandIn();
        if (RunOpenSteps(silent)) return silent;
        silent->StopPlayback();
        delete silent;
    }
    auto* device = new ALCdevice_sdl();
    device->OpenPlayback(name);
    if (StepPassed(device)) {
        device->Mix = AL_MixCallback;
        ALu_InitPanning(device);
        if (StepPassed(device)) {
            device->ResetPlayback();
            if (StepPassed(device)) {
                device->StartPlayback();
                if (StepPassed(device)) return device;
            }
        }
        // Reached when the open passed and a later step failed; a device that did not open is
        // deleted without being stopped.
        device->StopPlayback();
    }
    delete device;
    ErrorConsole->Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
    // The steps of this last resort are not checked, as there is nothing further to fall back to.
    auto* fallback = new ALCdevice_null();
    fallback->Mix = AL_MixCallback;
    fallback->OpenPlayback(name);
    ALu_InitPanning(fallback);
    fallback->ResetPlayback();
    fallback->StartPlayback();
    return fallback;
}

const char* CaptureDeviceList() {
    // Zeroing first supplies the NUL after each name and clears the names of an earlier, longer
    // list.
    std::memset(AL_State().captureList, 0, kCaptureListBytes);
    size_t at = 0;
    const std::vector<std::string> names = SDLAudio_CaptureDeviceNames();
    for (size_t index = 0; index < names.size(); ++index) {
        const std::string& name = names[index];
        // Keeps one byte for the NUL: at offset 1000 a name of 23 characters fits, ending at byte
        // 1023, and one of 24 stops the list.
        if (at + name.size() >= kCaptureListBytes) {
            OutputConsole->Output("out of space for device string %d\n", static_cast<int>(index));
            break;
        }
        std::memcpy(AL_State().captureList + at, name.data(), name.size());
        at += name.size() + 1;
    }
    return AL_State().captureList;
}

} // namespace

// On failure the device is neither remembered nor freed and stays the caller's, as
// ALC_OpenSilentDevice shows by stopping and deleting it.
bool ALC_StartDevice(ALCdevice_struct* device) {
    if (!RunOpenSteps(device)) return false;
    Remember(device);
    return true;
}

ALCdevice_struct* ALC_OpenSilentDevice() {
    auto* device = new ALCdevice_null();
    if (ALC_StartDevice(device)) return device;
    device->StopPlayback();
    delete device;
    return nullptr;
}

ALCdevice_struct* alcOpenDevice(const char* name) {
    ALCdevice_struct* device = OpenOutput(name);
    Remember(device);
    return device;
}

bool alcCloseDevice(ALCdevice_struct* device) {
    if (device == nullptr) return true;
    // Forgotten before it is deleted, so AL_ResetState cannot close it a second time. Contexts are
    // not updated here: one that still uses the device must be given another first.
    Forget(device);
    device->StopPlayback();
    device->ClosePlayback();
    delete device;
    return true;
}

// Replaces a lost SDL output; a context on another kind of device is left alone. The replacement
// is started first, then swapped in under the context lock, and the old device is closed last,
// once the context no longer points at it and the lock is free.
void ALC_CheckOutputDevice() {
    ALCcontext* context = AL_State().current.load();
    if (context == nullptr) return;
    auto* output = dynamic_cast<ALCdevice_sdl*>(context->device);
    if (output == nullptr || !output->DeviceLost()) return;
    ALCdevice_struct* replacement = alcOpenDevice(nullptr);
    {
        ContextLock lock;
        context->device = replacement;
    }
    alcCloseDevice(output);
}

// Unlike alGetError, reading does not clear the code.
int32_t alcGetError(ALCdevice_struct* device) { return device != nullptr ? device->Error : 0; }

// Sets the shared error word even without a device, and returns the device's earlier code, or 0
// when there is none.
int32_t alcSetDeviceError(ALCdevice_struct* device, int32_t code) {
    AL_SetError(code);
    if (device == nullptr) return 0;
    const int32_t previous = device->Error;
    device->Error = code;
    return previous;
}

void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t count, int32_t* out) {
    if (param != ALC_CAPTURE_SAMPLES) {
        OutputConsole->Output("DUVavoVa alcGetIntegerv currently does not support parameter %d\n", param);
        return;
    }
    // A missing device or output, or a count below 1, leaves the output unwritten.
    if (out != nullptr && count >= 1 && device != nullptr) out[0] = device->AvailableSamples();
}

const char* alcGetString(ALCdevice_struct* device, int32_t param) {
    switch (param) {
    case ALC_DEVICE_SPECIFIER: return device != nullptr ? "DUVavoVA Device" : nullptr;
    case ALC_CAPTURE_DEVICE_SPECIFIER:
        if (device == nullptr) return CaptureDeviceList();
        OutputConsole->Output("DUVavoVa alcGetString currently does not support getting the name of a device\n");
        return nullptr;
    default:
        OutputConsole->Output("DUVavoVa alcGetIntegerv currently does not support parameter %d\n", param);
        return nullptr;
    }
}

// The three integer arguments are ignored: every capture opens with the fixed rate and half the
// ring size, 32000. The list must have been made beforehand, since an empty one matches nothing.
ALCdevice_struct* alcCaptureOpenDevice(const char* name, int32_t, int32_t, int32_t) {
    // Only a name of the last list made opens, compared exactly.
    for (size_t at = 0; name != nullptr && at < kCaptureListBytes && AL_State().captureList[at] != '\0';) {
        const char* listed = AL_State().captureList + at;
        if (std::strcmp(listed, name) == 0) {
            auto* device = new LayerCaptureDevice(listed);
            device->OpenCapture(kCaptureRate, kCaptureRingBytes / 2);
            if (!device->IsOpen()) {
                delete device;
                return nullptr;
            }
            Remember(device);
            return device;
        }
        // Steps over the name and its NUL: a 3-character name at offset 0 puts the next one at 4.
        // The size check in the loop ends the walk when the names fill the array.
        at += std::strlen(listed) + 1;
    }
    OutputConsole->Output("could not find device %s\n", name != nullptr ? name : "");
    return nullptr;
}

// Stops and closes the capture but does not delete the object, which stays in the remembered
// devices for AL_ResetState to delete.
bool alcCaptureCloseDevice(ALCdevice_struct* device) {
    if (device == nullptr) return true;
    device->StopCapture();
    device->CloseCapture();
    return true;
}

void alcCaptureStart(ALCdevice_struct* device) {
    if (device != nullptr) device->StartCapture();
}

void alcCaptureStop(ALCdevice_struct* device) {
    if (device != nullptr) device->StopCapture();
}

void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t count) {
    if (device != nullptr && buffer != nullptr) device->CaptureSamples(buffer, count);
}
