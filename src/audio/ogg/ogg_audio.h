#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/run/thread.h"

struct CNoise;
struct SOggChannel;
struct SOggSyncGroup;
struct SOggThread;
struct cAudio_Sound;

// The Ogg Vorbis player: stream channels on the engine's sources, served by the stream workers,
// and the sync groups. The audio engine is its only caller, on the game thread.
struct COggAudio {
    std::vector<SOggThread*> threads; // owned
    std::vector<SOggSyncGroup*> groups; // owned; an empty slot is null
    int32_t usedGroups = 0; // only grows
    int32_t threadCount = 0;
    int32_t channelCount = 0;
    int32_t debugGroup = 0;
    std::atomic<bool> suspended{false};
    bool polling = false; // set once a stream worker could not start
    // How workers start; tests put in one that refuses, or one that runs no thread.
    bool (*startThread)(Thread*, ThreadEntry, void*, const char*, int) = Thread_Start;

    COggAudio() = default;
    COggAudio(const COggAudio&) = delete;
    COggAudio& operator=(const COggAudio&) = delete;
    ~COggAudio() { Shutdown(); }

    // `threads` workers over `channels` channels (kept to a multiple of the workers); the workers
    // start at the first use of one of their channels.
    void Init(int32_t threadCount, int32_t channels);
    // Posts a play of the sound on the voice's channel (group -1), or adds it to a group: the
    // channel's slot or the member slot; -1 when a streamed sound has no file or its channel
    // cannot be served, -1 for a full group, 0 for no such group.
    int32_t PlaySound(cAudio_Sound* sound, CNoise* voice, int32_t group);
    void StopChannel(int32_t channel);
    void PauseChannel(int32_t channel);
    void ResumeChannel(int32_t channel, CNoise* voice);
    void SetChannelPosition(int32_t channel, float seconds);
    // The stream channel of a channel number (group -1; null while its worker has not started), or
    // the member of a group bound to it.
    SOggChannel* FindChannel(int32_t channel, int32_t group);

    int32_t CreateSyncGroup(bool loop);
    void DestroySyncGroup(int32_t group);
    void PlaySyncGroup(int32_t group);
    void StopSyncGroup(int32_t group);
    void PauseSyncGroup(int32_t group);
    void ResumeSyncGroup(int32_t group);
    bool IsSyncGroupPlaying(int32_t group);
    double GetSyncGroupTrackPos(int32_t group);
    SOggSyncGroup* SyncGroup(int32_t group);

    // Game thread, each frame: the workers' messages printed, voices whose channel went idle
    // released, destroyed streams that nothing plays freed, failed groups destroyed.
    void UpdateVoices(std::vector<CNoise*>& voices);
    // Probes a sound's length, rate and channel count.
    void GetStreamInfo(cAudio_Sound* sound);
    // Whether an active stream channel plays the sound, or a sync group holds it.
    bool ChannelPlays(const cAudio_Sound* sound);
    void Shutdown();
    void Suspend();
    void Resume();
    void SetDebugSyncGroup(int32_t group) { debugGroup = group; }
    // The sync-group view the debug overlay draws while its flag 0x20 is set, inside the overlay's
    // pass: the group count, then for the debug group its source's queue and one line per member,
    // read under the group's lock. Game thread only.
    void DrawSyncGroupDebug();

private:
    SOggThread* ThreadOf(int32_t channel);
};

// The audio engine's Ogg player (made at its first use).
COggAudio& Ogg_Player();

// Decodes a sound's Ogg bytes whole into a new AL buffer of 16-bit samples; the buffer refers to
// a block the caller makes the buffer own. 0 on failure.
uint32_t DecompressOgg(cAudio_Sound* sound);
