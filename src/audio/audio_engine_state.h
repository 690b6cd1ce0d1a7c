#pragma once

#include <cstdint>
#include <vector>

#include "audio/sound_records.h"

class SoundHardware;
struct COggAudio;
struct SRecordingDevice;
struct SRecordingInfo;
struct ALCcontext;
struct ALCdevice_struct;

inline constexpr int32_t AUDIO_BUFFER_SOUND_BASE = 100000;
inline constexpr int32_t AUDIO_QUEUE_BASE = 200000;
inline constexpr int32_t AUDIO_STREAM_BASE = 300000;
inline constexpr int32_t AUDIO_VOICE_BASE = 400000;

// The audio engine's state, one record: the sound-asset and name tables and the audio groups
// (filled by the package's chunks), the AL sources and the voices on them, the emitters, the
// listener and the falloff model, the Ogg player and the streams, and the legacy layer's object that
// opened the device. All of it
// is the package's: `Audio_PackageGone` lets it go and closes the device it opened.
struct AudioEngine {
    bool on = false;        // the audio-engine option, taken by Audio_Init (off with "-noaudio")
    bool suspended = false;
    std::vector<cAudio_Sound*> sounds; // owned; an empty slot is null
    std::vector<char*> names;          // owned, parallel to the sounds
    std::vector<CAudioGroup*> groups;  // owned
    int32_t sourceCount = 128;
    std::vector<uint32_t> sources;
    int32_t voiceLimit = 127;
    std::vector<CNoise*> voices; // owned; voice i plays on source i
    int32_t nextVoiceId = AUDIO_VOICE_BASE + 1;
    int32_t defaultListenerMask = 1;
    float defaultMaxDistance = 100000.0F;
    int32_t falloffModel = 0;
    std::vector<CEmitter*> emitters; // owned; an empty slot is null
    CAudioListener* listener = nullptr;
    SoundHardware* hardware = nullptr;
    COggAudio* ogg = nullptr;           // owned; its workers stop before the tables go
    std::vector<cAudio_Sound*> streams; // owned; 300000 + slot, a freed slot null and never reused
    // The game's own sounds and recordings: buffer sounds (each holding a reference on the game
    // buffer its AL buffer reads), play queues, the capture devices of the last count and the open
    // recordings. Empty slots are null; the slot is the id less the range's start.
    std::vector<cAudio_Sound*> bufferSounds;  // owned
    std::vector<cAudio_Sound*> playQueues;    // owned
    std::vector<SRecordingDevice*> recorders; // owned
    std::vector<SRecordingInfo*> recordings;  // owned; the slot is the recorder id
};

AudioEngine& Audio_Engine();

// Waits for every group load still running, stops every voice at once, empties the sound, name and
// group tables, resets the emitters and the listener and closes the device the engine opened. In
// order: the video player closes (its decode thread joined), recordings stop, play queues stop
// without events, buffer sounds give their game buffers back (before the buffers' row deletes
// them), group loads end, voices stop, the tables empty, and the device closes with its thread, so
// that no audio thread outlives its package.
void Audio_PackageGone();
