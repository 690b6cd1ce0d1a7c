#pragma once

#include <cstdint>

struct CNoise;
struct cAudio_Sound;

// The audio engine: a pool of AL sources, one voice bound to each, the play, stop and pause paths,
// the queries and setters of sounds and voices, and the tick. Ids below 400000 name sounds (and
// act on every voice of the sound), ids above it name one voice.

// Start-up: opens the device layer through the legacy layer and, with the audio-engine option on
// (and no "-noaudio"), makes the listener and the 128 sources.
void Audio_Init();
void Audio_CreateSources(int32_t count);
// audio_channel_num: 2 at least, rounded up as count + count % 4; a new count rebuilds the sources
// and drops every voice.
void Audio_SetChannelCount(int32_t count);
// Prints a pending AL error ("OpenAL error: %d (%s)\n") and answers it.
int32_t Audio_CheckError(const char* text);
// Posts the "audio_system_status" event.
void Audio_PostSystemStatus();

// The play paths: the new voice id, -1 when no voice is free or the group is not loaded
// (PlayAt and PlaySound answer 0 for the group), 0 for a missing sound.
int32_t Audio_PlaySimple(int32_t soundId, double priority, int32_t loops);
int32_t Audio_PlayAt(int32_t soundId, float x, float y, float z, float reference, float maxDistance, float factor,
                     int32_t loops, double priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loops, double priority);
CNoise* Audio_AllocVoice(int32_t soundId, float priority);
bool Audio_StartVoice(cAudio_Sound* sound, CNoise* voice);

void Audio_StopSound(int32_t id);
// Immediate: the source stops and the voice is reset now; soft: muted now, stopped two ticks on.
void Audio_StopVoice(CNoise* voice, bool immediate);
void Audio_ResetVoice(CNoise* voice);
void Audio_StopAll(bool immediate);
void Audio_PauseVoice(CNoise* voice);
void Audio_ResumeVoice(CNoise* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();

// The voice of a voice id, null when none has it.
CNoise* Audio_FindVoice(int32_t voiceId);
bool Audio_Exists(int32_t id);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
float Audio_GetSoundLength(int32_t id);
float Audio_GetTrackPos(int32_t id);
// The sound's gain or the voice's own (0 when missing), the pitch likewise (1 when missing).
float Audio_GetSoundGain(int32_t id);
float Audio_GetSoundPitch(int32_t id);
// The name of a sound, or of a voice's sound; "<undefined>" when there is none.
const char* Audio_GetName(int32_t id);
// 1 for a streamed sound, 0 for another, -1 for none.
int32_t Audio_GetType(int32_t id);

void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds);
void Audio_SetVoiceGain(CNoise* voice, float gain, int32_t milliseconds);
void Audio_ApplyVoiceGain(CNoise* voice);
void Audio_ApplySoundGain(int32_t soundId);
void Audio_SetSoundPitch(int32_t id, float pitch);
void Audio_SetTrackPos(int32_t id, float seconds);
int32_t Audio_GetVoiceListenerMask(int32_t voiceId);
void Audio_SetVoiceListenerMask(int32_t voiceId, int32_t mask);

// The per-frame work, at the clock's time; `Audio_TickAt` takes the time (microseconds) instead.
void Audio_Tick();
void Audio_TickAt(int64_t now);

// The AL source of a voice (0 when it has none) and whether its source plays or is paused.
uint32_t Audio_VoiceSource(const CNoise* voice);
bool Audio_VoiceAlive(const CNoise* voice);
