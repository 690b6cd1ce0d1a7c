#pragma once

#include <atomic>
#include <cstdint>

#include <vorbis/vorbisfile.h>

struct CNoise;
struct Mutex;
struct OggErrorText;
struct cAudio_Sound;

enum OggChannelState : int32_t {
    OGG_IDLE = 0,
    OGG_OPENING = 1,
    OGG_OPENED = 2,    // decoder open, not started
    OGG_PLAYING = 3,
    OGG_PLAYING_LOOPED = 4,
    OGG_ENDED = 5,     // decoder exhausted; waiting for the source to drain
};

// The command byte the game thread posts under the owner's lock.
inline constexpr uint8_t OGG_COMMAND_PLAY = 0x01;
inline constexpr uint8_t OGG_COMMAND_LOOP = 0x02;
inline constexpr uint8_t OGG_COMMAND_START_PAUSED = 0x04;
inline constexpr uint8_t OGG_COMMAND_STOP = 0x08; // the whole byte
inline constexpr uint8_t OGG_COMMAND_SEEK = 0x10;

// The bytes of one decoded chunk: each AL buffer of a channel holds one.
inline constexpr int32_t OGG_CHUNK_BYTES = 16384;

// One decoder with its two PCM halves and two AL buffers: a stream channel (bound to a source of
// the engine's pool) or a member of a sync group (no source; the group mixes it). The AL layer
// keeps pointers to the halves, so a half is written only while its buffer is not queued: buffer k
// always holds half k.
struct SOggChannel {
    OggVorbis_File decoder{};
    bool decoderOpen = false;
    int32_t streamChannels = 0; // of the decoder's info, taken at start
    int32_t streamRate = 0;
    uint8_t* pcm = nullptr; // OGG_CHUNK_BYTES x 2, owned
    uint8_t* half[2] = {nullptr, nullptr};
    int32_t currentHalf = 0;
    uint32_t alBuffers[2] = {0, 0};
    uint32_t alSource = 0; // 0: none
    int32_t boundChannel = -1;
    cAudio_Sound* sound = nullptr; // the worker's copies
    CNoise* voice = nullptr;
    uint32_t readPosition = 0;
    int32_t state = OGG_IDLE;
    bool loop = false;
    bool startPaused = false;
    int32_t startOffset = 0; // milliseconds
    bool buffersCreated = false;
    bool active = false; // under the owner's lock
    uint8_t command = 0; // under the owner's lock
    cAudio_Sound* pendingSound = nullptr;
    CNoise* pendingVoice = nullptr;
    std::atomic<int32_t> listenerMask{1}; // written by the game thread with a play
    std::atomic<int32_t> buffersCompleted{0}; // read by the game thread for track positions
    int32_t seekMilliseconds = 0;
    float pendingSeek = 0.0F; // seconds
    float volume = 1.0F;        // group members: the sound's volume, copied by the game thread
    float pendingVolume = 1.0F; // under the group's lock
    float previousGain = 1.0F;
    int64_t playedFrames = 0;
    int64_t length = INT64_MAX;

    SOggChannel() = default;
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;
    ~SOggChannel();

    // Binds the source (0 for none), makes the two AL buffers and the PCM memory.
    void CreateBuffers(uint32_t source, int32_t bound);
    // Opens the decoder on the current sound: its file (resolved path) or its bytes in memory.
    // True when open (state OGG_OPENED); on failure the message goes to `errors`.
    bool Open(OggErrorText* errors, Mutex* lock);
    void ClearDecoder();
    // Takes the stream's channel count and rate from the open decoder.
    void TakeStreamInfo();
    // Starts playing: both buffers filled and queued, the source played. False (the channel idle
    // again) when nothing could be decoded or the layout is not mono or stereo.
    bool Start(OggErrorText* errors, Mutex* lock);
    // Decodes the next chunk into the current half and hands it to `buffer`; answers the bytes,
    // 0 at the end (or on an error). Looped, the stream wraps to its start inside the chunk.
    int32_t FillBuffer(uint32_t buffer, bool looped, OggErrorText* errors, Mutex* lock);
    // Decodes the next chunk and mixes it into `mix` (16-bit), ramping from the previous gain to
    // the member's volume; answers the bytes, 0 at the end.
    int32_t FillMix(int16_t* mix, bool looped, OggErrorText* errors, Mutex* lock);
    // Stops the source, takes every buffer off it and closes the decoder: the channel is idle.
    void Stop();
    void StopSourceAndUnqueue();
    // Queues the filled buffers (two, or one when the second fill got nothing) and plays.
    void QueueAndPlay(int32_t secondBytes);

private:
    // Decodes until the half is full, the stream ends (not looped) or an error; -1 on an error.
    int32_t Decode(uint8_t* out, bool looped, bool rawSeek, OggErrorText* errors, Mutex* lock);
};

// The decoder's data source over a sound's bytes in memory: the channel is the source, its
// current sound supplies the bytes and its read position moves.
size_t OggMem_Read(void* destination, size_t size, size_t count, void* source);
int OggMem_Seek(void* source, ogg_int64_t offset, int origin);
int OggMem_Close(void* source);
long OggMem_Tell(void* source);
extern const ov_callbacks kOggMemoryCallbacks;

// Stops a source (none: 0) and takes every buffer off it.
void Ogg_StopAndUnqueue(uint32_t source);
// The AL state of a source (AL_INITIAL for none).
int32_t Ogg_SourceState(uint32_t source);

// Opens the decoder of `channel` on a file (UTF-8 path); messages go to `errors` when given.
bool Ogg_OpenFile(const char* path, SOggChannel* channel, OggErrorText* errors, Mutex* lock);
