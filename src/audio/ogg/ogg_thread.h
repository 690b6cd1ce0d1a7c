#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "audio/ogg/ogg_channel.h"
#include "audio/ogg/ogg_error_text.h"
#include "foundation/run/mutex.h"

struct Thread;

// One stream worker ("OggThread"): thread t of T serves the channels t, t + T, t + 2T... of the
// engine's source pool. The game thread posts commands under "OggMutex"; each pass the worker takes
// them into its snapshot and works on the copies without the lock (the lock order is "OggMutex",
// then "ALC"). Without a worker (it could not start) the game thread runs the passes itself.
struct SOggThread {
    int64_t lastPoll = 0; // microseconds
    bool polled = false;
    OggErrorText errors;
    bool stopFlag = false; // under the lock
    bool started = false;
    SOggChannel* channels = nullptr; // owned
    int32_t channelCount = 0;
    int32_t index = 0;
    std::vector<uint8_t> snapshot;
    Mutex lock{};
    Thread* worker = nullptr;
    bool workerRunning = false;
    std::atomic<bool> suspendAcknowledged{false};
    // Sources that ran dry and were played again.
    std::atomic<int32_t> underruns{0};

    SOggThread() = default;
    SOggThread(const SOggThread&) = delete;
    SOggThread& operator=(const SOggThread&) = delete;
    ~SOggThread() { Stop(); }

    // Makes the channels on their sources and starts the worker (or switches the player to polling
    // on the game thread). False when the source pool is too small for its channels.
    bool Start(int32_t threadCount, int32_t totalChannels);
    // One pass; false once a stop was asked (every channel then idle).
    bool Update();
    // Game thread: prints the pending error text, and while polling runs a pass every 16 ms.
    void PollErrors();
    // Stops and joins the worker, releases every channel and frees them.
    void Stop();
    // The channel of a channel number, or null.
    SOggChannel* ChannelOf(int32_t channel, int32_t threadCount);

private:
    void Step(SOggChannel& channel, uint8_t command, uint8_t previousState);
    void Seek(SOggChannel& channel, int32_t previousState);
    void Refill(SOggChannel& channel);
    void SetInactive(SOggChannel& channel);
    void ReleaseAll();
};
