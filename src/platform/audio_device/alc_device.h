#pragma once

#include <cstdint>

// The audio device interface. Every output and capture device derives from `ALCdevice_struct`:
// the record the panning setup and the mixer read, and fourteen slots for playback and capture.
// A device knows nothing of the mixer: the layer above hands it `Mix`, which mixes one block of
// the device's format and advances the sources, before the device opens; a device thread (or an
// audio callback) calls it for exactly the frames it takes.

constexpr int32_t AL_MAX_CHANNELS = 9;
constexpr int32_t AL_PANNING_ROWS = 512;

struct ALCdevice_struct;
using ALMixCallback = void (*)(ALCdevice_struct* device, void* output, int32_t frames);

// Where a capture device puts what it records and the game reads it from: a byte ring that the
// layer above owns and hands to the device when it opens it.
struct ALCaptureRing {
    virtual ~ALCaptureRing() = default;
    // Each moves at most what fits (or what is there) and answers the bytes moved.
    virtual int32_t Write(const void* bytes, int32_t length) = 0;
    virtual int32_t Read(void* bytes, int32_t length) = 0;
    virtual int64_t Available() = 0;
};

struct ALCdevice_struct {
    int32_t Error = 0;
    int32_t Format = 0x1103; // stereo 16-bit
    int32_t Frequency = 48000;
    int32_t UpdateSize = 1600;
    int32_t NumUpdates = 1;
    uint32_t DeviceMask = 1;
    int32_t NumChan = 2; // panning channel count
    int32_t Speaker2Chan[AL_MAX_CHANNELS] = {};
    float PanningLUT[AL_PANNING_ROWS * AL_MAX_CHANNELS] = {};
    ALMixCallback Mix = nullptr;

    ALCdevice_struct() = default;
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    virtual ~ALCdevice_struct() = default;
    virtual void OpenPlayback(const char* /*name*/) {}
    virtual void ClosePlayback() {}
    virtual void ResetPlayback() {}
    virtual void StartPlayback() {}
    virtual void StopPlayback() {}
    virtual void Suspend() {}
    virtual void Process() {}
    virtual void OpenCapture(int32_t /*frequency*/, int32_t /*bufferSize*/) {}
    virtual void CloseCapture() {}
    virtual void StartCapture() {}
    virtual void StopCapture() {}
    virtual int32_t CaptureSamples(void* /*buffer*/, int32_t /*count*/) { return 0; }
    virtual int32_t AvailableSamples() { return 0; }

    // Mixes `frames` frames into output through the layer's callback; silence without one.
    void MixBlock(void* output, int32_t frames);
    // Bytes of one output frame.
    int32_t FrameBytes() const;
    // Set by a playback step that failed; the layer reads it after each step of its open
    // sequence and reports AL_INVALID_VALUE.
    bool StepFailed = false;
};
