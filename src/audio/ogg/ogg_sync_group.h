#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "audio/ogg/ogg_channel.h"
#include "audio/ogg/ogg_error_text.h"
#include "foundation/run/mutex.h"

struct Thread;
struct cAudio_Sound;

// Sounds that start together and stay sample-aligned: the group's worker ("Ogg Sync Thread")
// decodes every member and mixes them, with a gain ramp and a clamp, into the two buffers queued
// on the group's own source.
struct SOggSyncGroup {
    enum PassResult { PASS_SLEEP, PASS_AGAIN, PASS_END };

    OggErrorText errors;
    bool failed = false;      // under the lock
    bool exitRequest = false; // under the lock
    bool started = false;
    SOggChannel* members = nullptr; // owned
    int32_t capacity = 0;
    int32_t memberCount = 0;
    int32_t index = 0;
    int64_t position = 0; // sample frames, under the lock
    std::atomic<int32_t> restarts{0};
    int32_t rate = 44100;
    int32_t format = 0;
    std::vector<uint8_t> snapshot;
    Mutex lock{};
    Thread* worker = nullptr;
    std::atomic<bool> suspendAcknowledged{false};
    // Requests and the playing flag, under the lock. The flag is the game's play or stop until the
    // worker takes the request, then whether any member still plays.
    bool stopRequest = false, playRequest = false, pauseRequest = false, resumeRequest = false;
    bool loop = false;
    bool playing = false;
    uint8_t* mixMemory = nullptr; // owned
    int16_t* mix[2] = {nullptr, nullptr};
    uint32_t alBuffers[2] = {0, 0};
    uint32_t alSource = 0;
    int32_t mixIndex = 0;
    int32_t mixedMembers = 0; // the members the worker mixes since the last play

    SOggSyncGroup();
    SOggSyncGroup(const SOggSyncGroup&) = delete;
    SOggSyncGroup& operator=(const SOggSyncGroup&) = delete;
    ~SOggSyncGroup();

    // Makes the members, the source and buffers and starts the worker. False, with everything
    // freed and the group failed, when the worker cannot start.
    bool Start(int32_t memberCapacity);
    // Game thread: the member slot of a new sound, -1 when the group is full or failed. A sound
    // added while the group plays joins it at the worker's next pass, at the group's position.
    int32_t Add(cAudio_Sound* sound);
    // One pass of the worker.
    PassResult Pass();
    void MixAll(int32_t count, int32_t chunks);
    void UpdatePosition();
    void UpdatePlaying();
    // Game thread: prints the pending error text; answers whether the group failed.
    bool PollErrors();
    // Ends the worker and frees what the group made.
    void Stop();

private:
    void Play();
    void StopSource();
    void Release();
    void EndMember(SOggChannel& member);
    // Opens a member's decoder from its start and marks it playing. False, with the error text
    // written and the group failed, when it cannot open.
    bool OpenMember(SOggChannel& member);
    // Starts the members added while the group plays at the group's position. False as for
    // OpenMember.
    bool JoinLateMembers();
};
