#pragma once

#include <cstdint>
#include <vector>

struct Thread;
struct CEmitter;
struct CNoise;

// One sound: an asset of the package, a buffer sound, a play queue or a stream. An asset's encoded
// bytes point into the package image or its group's file and are never copied; a buffer sound's AL
// buffer reads the bytes of the game buffer `bufferIndex` names.
struct cAudio_Sound {
    char* fileName = nullptr; // owned
    float gain = 1.0F;
    float pitch = 1.0F;
    const uint8_t* encoded = nullptr; // an AUDO entry: its u32 length, then the bytes
    int32_t bufferIndex = 0;
    int32_t audoIndex = 0;
    int32_t alBuffer = -1; // above 0: an AL buffer name
    float fadeStartGain = 0.0F;
    float fadeTargetGain = 0.0F;
    int64_t fadeStartTime = 0; // microseconds
    int64_t fadeEndTime = 0;   // 0: no fade
    bool streamed = false;
    bool compressed = false;
    bool decompressAtLoad = false;
    bool destroyed = false;
    const uint8_t* compressedData = nullptr;
    int32_t compressedLength = 0;
    char* resolvedPath = nullptr; // owned
    float length = 0.0F;          // seconds; at 0 or below it is worked out when first asked
    int32_t sampleRate = 0;
    int32_t channels = 1;
    float trackPosition = 0.0F; // seconds at which new voices start
    int32_t group = 0;
    // Play queues: the buffer value type of what is queued (1 unsigned 8-bit, 4 signed 16-bit), the
    // channel layout (0 mono, 1 stereo, 2 three-dimensional) and the voice that plays the queue.
    int32_t queueFormat = 0;
    int32_t queueChannels = 0;
    CNoise* queueVoice = nullptr; // not owning; null until the first buffer is queued
    bool isPlayQueue = false;

    cAudio_Sound() = default;
    cAudio_Sound(const cAudio_Sound&) = delete;
    cAudio_Sound& operator=(const cAudio_Sound&) = delete;
    // Frees its texts and deletes its AL buffer.
    ~cAudio_Sound();

    // Ogg sounds (streamed or compressed) play through the Ogg player; the rest from their buffer.
    bool IsOgg() const { return streamed || compressed; }
};

enum AudioGroupState : int32_t {
    AUDIO_GROUP_UNLOADED = 0,
    AUDIO_GROUP_LOADING = 1,
    AUDIO_GROUP_LOADED = 2,
    AUDIO_GROUP_UNLOADING = 3,
};

// An audio group: group 0 is the package's own; every other one has its file "audiogroup%d.dat",
// loaded on request by a thread of its own.
struct CAudioGroup {
    int32_t state = AUDIO_GROUP_UNLOADED;
    int32_t id = 0;
    int32_t soundCount = 0;
    int32_t soundsAdded = 0;
    int32_t loadedCount = 0;
    int32_t percent = 0; // under the load thread's lock while a load runs
    bool threadStarted = false;
    uint8_t* fileData = nullptr; // owned
    char* name = nullptr;        // owned
    Thread* loadThread = nullptr;
    std::vector<cAudio_Sound*> sounds; // not owning
};

// One voice: a playing instance of a sound, bound for life to the source of its table index.
struct CNoise {
    bool loop = false;
    bool active = false;
    int32_t softStop = 0; // 1 to 3 while a soft stop runs
    bool ogg = false;
    bool stopping = false;
    int32_t sourceIndex = -1;
    int32_t voiceId = 0;
    int32_t soundId = 0;
    float priority = 1.0F;
    float pitch = 1.0F;
    float gain = 1.0F;
    int32_t listenerMask = 1;
    float fadeStartGain = 0.0F;
    float fadeTargetGain = 0.0F;
    int64_t fadeStartTime = 0;
    int64_t fadeEndTime = 0;
    CEmitter* emitter = nullptr;
};

// A positioned source that voices play on.
struct CEmitter {
    float x = 0.0F, y = 0.0F, z = 0.0F;
    float vx = 0.0F, vy = 0.0F, vz = 0.0F;
    bool active = false;
    float referenceDistance = 100.0F;
    float maxDistance = 100000.0F;
    float falloffFactor = 1.0F;
    float gain = 1.0F;
    float pitch = 1.0F;
    int32_t listenerMask = 1;
    std::vector<CNoise*> voices; // not owning; an empty slot is null

    void Reset(int32_t defaultMask);
    // The voice plays on this emitter and takes its listener mask.
    void AddVoice(CNoise* voice);
    void RemoveVoice(CNoise* voice);
};

// The one listener (index 0, "default", mask bit 1).
struct CAudioListener {
    float position[3] = {0.0F, 0.0F, 0.0F};
    float velocity[3] = {0.0F, 0.0F, 0.0F};
    float lookAt[3] = {0.0F, 0.0F, -1.0F};
    float up[3] = {0.0F, 0.0F, 1.0F};
    float gain = 1.0F;

    // Sends position, velocity and orientation to the device layer.
    void Apply() const;
};
