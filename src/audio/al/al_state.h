#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct ALCcontext;
struct ALCdevice_struct;

// The audio device layer's state: the current context, the last error, the clock stamps the mixer
// and the audio tick share, the mixer's two float blocks, and whatever the layer made and has not
// let go of (contexts and devices), which the reset closes and frees. The words other threads
// read without the context lock are atomic.
struct ALState {
    std::atomic<ALCcontext*> current{nullptr};
    // Held by the mixer from reading the current context until it holds that context's lock, and
    // by alcDestroyContext while it takes the context away, so no mix starts on a freed context.
    std::mutex currentGuard;
    std::atomic<int32_t> LastError{0};
    std::atomic<int64_t> LastMixTime{0};  // microseconds at the end of the last mix
    std::atomic<int64_t> AudioTickTime{0}; // microseconds the audio tick published at its start
    // The mixer's blocks (floats), grown and never shrunk; only the device thread touches them.
    float* mixBlock = nullptr;
    int64_t mixBlockFloats = 0;
    float* sourceBlock = nullptr;
    int64_t sourceBlockFloats = 0;
    // Made by the layer and not yet closed or destroyed, so the reset leaves nothing running.
    ALCcontext* contexts[4] = {};
    ALCdevice_struct* devices[8] = {};
    // The capture-device names of the last query, each followed by a NUL, the rest zero.
    char captureList[1024] = {};
    // The settings source (none: every setting its default).
    const char* (*configSource)(const char* section, const char* key) = nullptr;
    // Rung when a source may have begun to move (played, given its first buffer while playing, or
    // its context made current) and when a device is told to stop: the null device sleeps on it
    // while nothing moves. `bellRings` counts the rings, under `bellLock`.
    std::mutex bellLock;
    std::condition_variable bell;
    uint32_t bellRings = 0;
};

ALState& AL_State();
// Stops and closes every device the layer opened, destroys its contexts and frees the blocks;
// the layer is as at start.
void AL_ResetState();
// Stores an error code in LastError.
void AL_SetError(int32_t code);
// The bell: ring it, read its count, and wait until it rings past `seen` or `timeoutMicroseconds`
// pass (a negative timeout waits for the ring alone).
void AL_RingBell();
uint32_t AL_BellRings();
void AL_WaitBell(uint32_t seen, int64_t timeoutMicroseconds);

// Holds the current context's "ALC" lock for a scope; `context` is null (and nothing is held)
// without a current context.
class ContextLock {
public:
    ContextLock();
    ~ContextLock();
    ContextLock(const ContextLock&) = delete;
    ContextLock& operator=(const ContextLock&) = delete;
    ALCcontext* const context;
};
