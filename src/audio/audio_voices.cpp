/*
 * Plays sounds through a pool of voices, in which voice n drives OpenAL source n. The three play
 * functions share one path: CheckPlayable, Audio_AllocVoice to find or take over a voice,
 * TakeVoice to give it a fresh id, the source settings, then Audio_StartVoice, which hands Ogg
 * sounds to the Ogg player and starts others on the source itself. Audio_TickAt advances fades and
 * completes soft stops, so neither finishes without ticks. Functions that take an id tell a voice
 * from a sound by its range. Play calls return -1 until Audio_Init has switched the engine on.
 */
#include "audio/audio_voices.h"

#include <algorithm>
#include <cmath>

#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "audio/audio_emitters.h"
#include "audio/audio_engine_state.h"
#include "audio/audio_groups.h"
#include "audio/audio_recording.h"
#include "audio/ogg/audio_ogg_front.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/ogg/ogg_channel.h"
#include "audio/play_queues.h"
#include "audio/sound_assets.h"
#include "audio/sound_hardware.h"
#include "data/ds/text/async_maps.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "objects/events/async_requests.h"
#include "objects/events/event_types.h"

namespace {

// Sound, queue, stream and voice ids share one range of numbers. Queue ids end where stream ids
// begin, and anything from AUDIO_VOICE_BASE up is a voice, so one id parameter can serve for both
// sounds and voices.
bool IsVoiceId(int32_t id) { return id >= AUDIO_VOICE_BASE; }
bool IsQueueId(int32_t id) { return id >= AUDIO_QUEUE_BASE && id < AUDIO_STREAM_BASE; }

int32_t QueuedBuffers(const CNoise* voice) {
    int32_t queued = 0;
    if (uint32_t source = Audio_VoiceSource(voice)) alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

// A voice without a source reports AL_INITIAL, which callers treat as neither playing nor paused.
int32_t SourceState(const CNoise* voice) {
    int32_t state = AL_INITIAL;
    if (uint32_t source = Audio_VoiceSource(voice)) alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// Whether a voice sounds: active, not soft-stopping, and alive.
bool Sounding(const CNoise* voice) { return voice->active && voice->softStop == 0 && Audio_VoiceAlive(voice); }

// A pending AL error printed with a play path's text.
void PlayError(const char* format, int32_t soundId) {
    // Reading the AL error also clears it, so a message concerns the calls made since the previous
    // check.
    if (alGetError() != AL_NO_ERROR) OutputConsole->Output(format, soundId);
}

// Multiplies the three gains, with 1 for a missing sound or emitter: sound 0.5, voice 0.8 and
// emitter 0.5 give 0.2. The source receives this product, while voice->gain keeps the voice's own
// share.
float VoiceGain(const CNoise* voice) {
    cAudio_Sound* sound = g_CommandLine.noAudio ? nullptr : Audio_GetSound(voice->soundId);
    const float soundGain = sound != nullptr ? sound->gain : 1.0F;
    const float emitterGain = voice->emitter != nullptr ? voice->emitter->gain : 1.0F;
    return soundGain * voice->gain * emitterGain;
}

// The fade of a gain at `now`: the target once past the end (the fade then ends).
void AdvanceFade(float* gain, float start, float target, int64_t startTime, int64_t* endTime, int64_t now) {
    // An end time of zero means that no fade is running.
    if (*endTime <= 0) return;
    if (now > *endTime) {
        *gain = target;
        *endTime = 0;
        return;
    }
    // A fade from 1.0 to 0.0 over 500000 time units has t = 0.5 after 250000 and so a gain of 0.5.
    // A span of zero goes straight to the target, avoiding a division by zero.
    const double span = static_cast<double>(*endTime - startTime);
    const double t = span > 0.0 ? static_cast<double>(now - startTime) / span : 1.0;
    *gain = static_cast<float>(start + (target - start) * t);
}

// The checks every play path makes first: 0 for a missing sound, `groupFailure` for a sound whose
// group is not loaded; else 1 and the sound.
int32_t CheckPlayable(int32_t soundId, int32_t groupFailure, cAudio_Sound** out) {
    cAudio_Sound* sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        OutputConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return 0;
    }
    // The group is tested before the sound's data is touched, because the load thread may still be
    // filling the records of a group that is not loaded.
    if (!AudioGroup_IsLoaded(sound->group)) {
        const char* name = Audio_GetSoundName(soundId);
        OutputConsole->Output("%s: Audio Group %d is not loaded\n", name != nullptr ? name : "", sound->group);
        return groupFailure;
    }
    *out = sound;
    return 1;
}

// A voice taken for a new play: its id, sound, loop flag and priority, gain 1 and no fade.
void TakeVoice(CNoise* voice, int32_t soundId, int32_t loops, double priority) {
    AudioEngine& engine = Audio_Engine();
    // A voice object is reused for many plays but gets a new id for each one, so an id kept from
    // an earlier play no longer finds it.
    voice->voiceId = engine.nextVoiceId++;
    voice->soundId = soundId;
    voice->loop = loops >= 1;
    voice->priority = static_cast<float>(priority);
    voice->gain = 1.0F;
    voice->pitch = 1.0F;
    voice->fadeEndTime = 0;
    voice->softStop = 0;
    voice->listenerMask = engine.defaultListenerMask;
}

// The place of an Ogg voice: the chunks its channel has played, the source's offset in the one
// playing, and where the last play or seek started.
float OggTrackPos(const CNoise* voice) {
    // A voice that is being stopped reports the start, as its channel may be going away.
    if (voice->stopping) return 0.0F;
    cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    if (sound == nullptr) return 0.0F;
    COggAudio& player = Ogg_Player();
    if (sound->sampleRate <= 0) player.GetStreamInfo(sound);
    const uint32_t source = Audio_VoiceSource(voice);
    int32_t offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    Audio_CheckError("Audio_GetTrackPos");
    const SOggChannel* channel = player.FindChannel(voice->sourceIndex, -1);
    if (channel == nullptr || sound->sampleRate <= 0) return 0.0F;
    int32_t processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    // Samples are 16-bit, so a frame takes two bytes in mono and four in stereo; a chunk of the
    // same size therefore lasts half as many frames in stereo. The max keeps an unset channel
    // count from dividing by zero.
    const int32_t chunkFrames = OGG_CHUNK_BYTES / (2 * std::max(sound->channels, 1));
    float position = static_cast<float>(static_cast<int64_t>(chunkFrames) * (channel->buffersCompleted + processed) +
                                        offset) /
                         static_cast<float>(sound->sampleRate) +
                     channel->pendingSeek;
    const float length = sound->length;
    // The chunk count keeps growing over loops. With a length of 10 s, a raw position of 23 s
    // becomes 3 s for a looping voice and is held at 10 s for another.
    if (length > 0.0F && position > length) position = voice->loop ? std::fmod(position, length) : length;
    return position;
}

// Runs the action on one voice for a voice id, or on the active voices of a sound for any other
// id. A voice found by its own id may be inactive, so the action has to test that itself.
template <typename Action>
void ForVoicesOf(int32_t id, Action action) {
    if (IsVoiceId(id)) {
        if (CNoise* voice = Audio_FindVoice(id)) action(voice);
        return;
    }
    for (CNoise* voice : Audio_Engine().voices)
        if (voice->active && voice->soundId == id) action(voice);
}

} // namespace

// Returns 0 for a null voice or an index outside the source table, and callers use 0 to mean there
// is no source to work on.
uint32_t Audio_VoiceSource(const CNoise* voice) {
    const AudioEngine& engine = Audio_Engine();
    if (voice == nullptr || voice->sourceIndex < 0 || voice->sourceIndex >= static_cast<int32_t>(engine.sources.size()))
        return 0;
    return engine.sources[static_cast<size_t>(voice->sourceIndex)];
}

bool Audio_VoiceAlive(const CNoise* voice) {
    cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    if (sound == nullptr) return false;
    // An Ogg voice counts as alive without asking its source, since the Ogg player runs that
    // source and releases the voice. Callers therefore combine this with voice->active.
    if (sound->IsOgg()) return true;
    const int32_t state = SourceState(voice);
    return state == AL_PLAYING || state == AL_PAUSED;
}

int32_t Audio_CheckError(const char* text) {
    // Reading the error clears it in AL; the return value is how a caller can still act on it.
    const int32_t error = alGetError();
    if (error == AL_NO_ERROR) return error;
    if (text != nullptr) OutputConsole->Output("OpenAL error: %d (%s)\n", error, text);
    else OutputConsole->Output("OpenAL error: %d\n", error);
    return error;
}

void Audio_Init() {
    AudioEngine& engine = Audio_Engine();
    if (engine.hardware == nullptr) engine.hardware = new SoundHardware();
    engine.hardware->Init();
    // This flag gates the play, query and tick functions. With audio off, Audio_Init returns
    // before it creates sources or a listener.
    engine.on = !g_CommandLine.noAudio && GameSettings_Get().audioEngine;
    if (!engine.on) return;
    if (engine.listener == nullptr) engine.listener = new CAudioListener();
    // A game that starts again keeps the sources it has.
    if (engine.sources.empty()) Audio_CreateSources(engine.voiceLimit + 1);
    alDistanceModel(AL_INVERSE_DISTANCE);
    CAudioListener& listener = *engine.listener;
    const float position[3] = {0.0F, 0.0F, 0.0F};
    const float lookAt[3] = {0.0F, 0.0F, 1.0F};
    const float up[3] = {0.0F, 1.0F, 0.0F};
    std::copy(position, position + 3, listener.position);
    std::copy(lookAt, lookAt + 3, listener.lookAt);
    std::copy(up, up + 3, listener.up);
    listener.Apply();
    Audio_CheckError("Audio_Init");
}

void Audio_CreateSources(int32_t count) {
    AudioEngine& engine = Audio_Engine();
    engine.sourceCount = count;
    // Filled with zeros first, so that an entry AL does not write reads as no source in
    // Audio_VoiceSource.
    engine.sources.assign(static_cast<size_t>(count), 0);
    alGenSources(count, engine.sources.data());
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR) OutputConsole->Output("Error creating audio sources %d\n", error);
    Ogg_Player().Init(4, count);
    // The limit follows the number of sources, so Audio_AllocVoice cannot create a voice whose
    // index has no entry in the table.
    engine.voiceLimit = count;
    Audio_CheckError("Audio_CreateSources");
}

void Audio_SetChannelCount(int32_t count) {
    AudioEngine& engine = Audio_Engine();
    if (!engine.on) return;
    count = std::max(count, 2);
    count += count % 4;
    if (count == engine.sourceCount) return;
    OutputConsole->Output("Audio setting channel count to %d\n", count);
    // The order matters: voices stop and the Ogg player shuts down while their sources still
    // exist, then the sources let go of their buffers and are deleted, and the voices go last.
    // Audio_CreateSources starts the Ogg player again with the new count.
    Audio_StopAll(true);
    if (engine.ogg != nullptr) engine.ogg->Shutdown();
    for (uint32_t source : engine.sources) alSourcei(source, AL_BUFFER, 0);
    if (!engine.sources.empty()) alDeleteSources(static_cast<int32_t>(engine.sources.size()), engine.sources.data());
    engine.sources.clear();
    // The emitters' lists must not keep the voices about to go.
    for (CNoise* voice : engine.voices) {
        if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
        delete voice;
    }
    engine.voices.clear();
    // Play-queue sounds refer to a voice through queueVoice, which Audio_PlaySimple and
    // Audio_GetTrackPos follow, so those references must not outlive the voices deleted above.
    Audio_ForgetQueueVoices();
    Audio_CreateSources(count);
}

void Audio_PostSystemStatus() {
    const int32_t map = CreateDsMap(2, "event_type", 0.0, "audio_system_status", "status", 0.0, "available");
    QueueAsyncEvent(map, ASYNC_SYSTEM_EVENT);
}

// Looks for a voice in order of cost: the one a play queue already has, a free or finished one, a
// new one while the limit allows, and last the one with the lowest priority. Returns null for an
// unknown sound or when no voice may be taken over. The caller must follow with TakeVoice, as the
// old id and sound are still in the voice.
CNoise* Audio_AllocVoice(int32_t soundId, float priority) {
    AudioEngine& engine = Audio_Engine();
    cAudio_Sound* sound = Audio_GetSound(soundId);
    if (sound == nullptr) return nullptr;
    // A play queue keeps to one voice, so that its buffers stay on a single source. A voice in a
    // soft stop is passed over because the tick is about to end it.
    if (sound->isPlayQueue)
        for (CNoise* voice : engine.voices)
            if (voice->soundId == soundId && voice->softStop == 0) return voice;
    for (CNoise* voice : engine.voices) {
        // A queue's voice keeps its source while buffers wait in it.
        if (IsQueueId(voice->soundId) && QueuedBuffers(voice) > 0) continue;
        if (!voice->active) return voice;
        // The source state does not show the end of an Ogg voice; the Ogg player decides that.
        if (voice->ogg) continue;
        const int32_t state = SourceState(voice);
        // The sound ended by itself, which nothing has recorded yet: the voice is still marked
        // active and may still belong to an emitter. The reset clears both.
        if (state == AL_STOPPED || state == AL_INITIAL) {
            Audio_ResetVoice(voice);
            return voice;
        }
    }
    if (static_cast<int32_t>(engine.voices.size()) < engine.voiceLimit) {
        auto* voice = new CNoise();
        // The new voice takes the source with its own index. Voices are not removed singly, so
        // this pairing holds until Audio_SetChannelCount rebuilds both tables.
        voice->sourceIndex = static_cast<int32_t>(engine.voices.size());
        voice->listenerMask = engine.defaultListenerMask;
        engine.voices.push_back(voice);
        return voice;
    }
    CNoise* lowest = nullptr;
    for (CNoise* voice : engine.voices) {
        if (voice->ogg && !sound->IsOgg()) continue;
        // The comparison is strict, so an equal priority does not displace a voice. With voices at
        // 5, 2 and 2, a new sound at 3 takes the first 2, and one at 2 gets nothing.
        if (voice->priority < priority && (lowest == nullptr || voice->priority < lowest->priority)) lowest = voice;
    }
    if (lowest != nullptr) Audio_StopVoice(lowest, true);
    return lowest;
}

// Chooses how to start by the kind of sound, and marks the voice active only if something started.
// On failure the voice leaves its emitter, because Audio_PlaySound attaches it before calling
// this.
bool Audio_StartVoice(cAudio_Sound* sound, CNoise* voice) {
    const uint32_t source = Audio_VoiceSource(voice);
    bool started = false;
    // Play queues start their own source; a sound without a buffer starts nothing.
    if (sound->isPlayQueue && source != 0) {
        alPlayListenerMask(static_cast<uint32_t>(voice->listenerMask));
        alSourcePlay(source);
        started = true;
    } else if (sound->IsOgg()) {
        Audio_ResolveStreamPath(sound);
        started = Ogg_Player().PlaySound(sound, voice, -1) != -1;
    } else if (sound->alBuffer > 0 && source != 0) {
        alSourcei(source, AL_BUFFER, sound->alBuffer);
        alBufferName(static_cast<uint32_t>(sound->alBuffer), sound->fileName);
        PlayError("Error setting audio sample buffer %d\n", voice->soundId);
        alSourcei(source, AL_LOOPING, voice->loop ? 1 : 0);
        // Starts at the offset that Audio_SetTrackPos stored for the sound. It is set after the
        // buffer is attached, since the offset applies to what the source holds.
        alSourcef(source, AL_SEC_OFFSET, sound->trackPosition);
        Audio_CheckError("Failed to set track position");
        alPlayListenerMask(static_cast<uint32_t>(voice->listenerMask));
        alSourcePlay(source);
        started = true;
    }
    if (started) {
        voice->stopping = false;
        voice->ogg = sound->IsOgg();
        voice->active = true;
    } else if (voice->emitter != nullptr) {
        voice->emitter->RemoveVoice(voice);
    }
    return started;
}

int32_t Audio_PlaySimple(int32_t soundId, double priority, int32_t loops) {
    if (!Audio_Engine().on) return -1;
    cAudio_Sound* sound = nullptr;
    // A sound whose group is not loaded gives -1 here but 0 from Audio_PlayAt and Audio_PlaySound;
    // a missing sound gives 0 in all three.
    if (int32_t failure = CheckPlayable(soundId, -1, &sound); failure != 1) return failure;
    // A queue that is already playing is not started again. A paused one passes this test and goes
    // on to start.
    if (sound->isPlayQueue && sound->queueVoice != nullptr && sound->queueVoice->soundId == soundId &&
        SourceState(sound->queueVoice) == AL_PLAYING)
        return -1;
    PlayError("Error before playing sample %d\n", soundId);
    CNoise* voice = Audio_AllocVoice(soundId, static_cast<float>(priority));
    if (voice == nullptr) return -1;
    TakeVoice(voice, soundId, loops, priority);
    const uint32_t source = Audio_VoiceSource(voice);
    // Relative to the listener and at the origin, the sound stays at the listener wherever that
    // moves, so it is heard without distance or direction.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSourcef(source, AL_MAX_DISTANCE, Audio_Engine().defaultMaxDistance);
    alSourcef(source, AL_GAIN, VoiceGain(voice));
    alSourcef(source, AL_PITCH, sound->pitch);
    alSource3f(source, AL_POSITION, 0.0F, 0.0F, 0.0F);
    alSource3f(source, AL_VELOCITY, 0.0F, 0.0F, 0.0F);
    Audio_StartVoice(sound, voice);
    PlayError("Error playing simple sound %d\n", soundId);
    return voice->voiceId;
}

int32_t Audio_PlayAt(int32_t soundId, float x, float y, float z, float reference, float maxDistance, float factor,
                     int32_t loops, double priority) {
    if (!Audio_Engine().on) return -1;
    cAudio_Sound* sound = nullptr;
    if (int32_t failure = CheckPlayable(soundId, 0, &sound); failure != 1) return failure;
    PlayError("Error prior to playing sample %d\n", soundId);
    CNoise* voice = Audio_AllocVoice(soundId, static_cast<float>(priority));
    if (voice == nullptr) return -1;
    TakeVoice(voice, soundId, loops, priority);
    const uint32_t source = Audio_VoiceSource(voice);
    // The position is in world space here, so distance to the listener matters. The flag must be
    // written on every play, as the source may last have served Audio_PlaySimple.
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSourcef(source, AL_MAX_DISTANCE, maxDistance);
    alSourcei(source, AL_SOURCE_DISTANCE_MODEL, Audio_GetDistanceModel());
    alSourcef(source, AL_GAIN, VoiceGain(voice));
    alSourcef(source, AL_PITCH, sound->pitch);
    alSourcef(source, AL_REFERENCE_DISTANCE, reference);
    alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    PlayError("Error setting audio sample buffer %d\n", soundId);
    alSource3f(source, AL_POSITION, x, y, z);
    alSource3f(source, AL_VELOCITY, 0.0F, 0.0F, 0.0F);
    PlayError("Error updating audio sample position %d\n", soundId);
    Audio_StartVoice(sound, voice);
    PlayError("Error playing sample %d\n", soundId);
    return voice->voiceId;
}

int32_t Audio_PlaySound(int32_t emitterIndex, int32_t soundId, int32_t loops, double priority) {
    AudioEngine& engine = Audio_Engine();
    if (!engine.on) return -1;
    if (emitterIndex < 0 || emitterIndex >= static_cast<int32_t>(engine.emitters.size())) return -1;
    CEmitter* emitter = engine.emitters[static_cast<size_t>(emitterIndex)];
    if (emitter == nullptr || !emitter->active) {
        OutputConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterIndex);
        return -1;
    }
    cAudio_Sound* sound = nullptr;
    if (int32_t failure = CheckPlayable(soundId, 0, &sound); failure != 1) return failure;
    PlayError("Error prior to playing sample 2 %d\n", soundId);
    CNoise* voice = Audio_AllocVoice(soundId, static_cast<float>(priority));
    if (voice == nullptr) return -1;
    TakeVoice(voice, soundId, loops, priority);
    // The voice joins the emitter before its gain is worked out, because VoiceGain multiplies in
    // the gain of voice->emitter.
    emitter->AddVoice(voice);
    const uint32_t source = Audio_VoiceSource(voice);
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSourcef(source, AL_MAX_DISTANCE, emitter->maxDistance);
    alSourcei(source, AL_SOURCE_DISTANCE_MODEL, Audio_GetDistanceModel());
    alSourcef(source, AL_GAIN, VoiceGain(voice));
    alSourcef(source, AL_PITCH, sound->pitch * emitter->pitch);
    alSourcef(source, AL_REFERENCE_DISTANCE, emitter->referenceDistance);
    alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
    alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
    alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
    PlayError("Error prior to playing sample %d\n", soundId);
    Audio_StartVoice(sound, voice);
    PlayError("Error playing sample %d\n", soundId);
    return voice->voiceId;
}

// Returns a voice to the pool: no longer active, out of its emitter and with no buffer on its
// source. The source must have stopped already, since AL refuses to change the buffer of one that
// is playing or paused.
void Audio_ResetVoice(CNoise* voice) {
    voice->active = false;
    voice->softStop = 0;
    voice->stopping = false;
    if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
    // Only a queue's source holds queued buffers: other voices skip the source query.
    if (IsQueueId(voice->soundId)) Audio_ProcessQueue(voice, voice->soundId, 1);
    if (uint32_t source = Audio_VoiceSource(voice)) alSourcei(source, AL_BUFFER, 0);
}

void Audio_StopVoice(CNoise* voice, bool immediate) {
    // Inactive voices are ignored except those of queues, whose sources may still hold buffers
    // that an immediate stop has to release.
    if (g_CommandLine.noAudio || voice == nullptr || (!voice->active && !IsQueueId(voice->soundId))) return;
    if (immediate) {
        voice->stopping = true;
        if (voice->ogg) return Ogg_Player().StopChannel(voice->sourceIndex); // the Ogg player releases it
        alSourceStop(Audio_VoiceSource(voice));
        const int32_t error = alGetError();
        if (error != AL_NO_ERROR) OutputConsole->Output("Error stopping sound %d error code %d\n", voice->soundId, error);
        Audio_ResetVoice(voice);
        return;
    }
    // The tick counts soft stops of active voices only: an idle queue's voice would stay muted.
    if (voice->softStop != 0 || !voice->active) return;
    // A soft stop mutes the voice now and leaves the real stop to the tick, which counts 1 to 2 on
    // its first pass and stops the source at 3 on its second.
    voice->softStop = 1;
    voice->gain = 0.0F;
    // Far below ordinary priorities, so that Audio_AllocVoice prefers a fading voice when it has
    // to take one over.
    voice->priority = -1000000000.0F;
    alSourcef(Audio_VoiceSource(voice), AL_GAIN, 0.0F);
}

void Audio_StopSound(int32_t id) {
    if (!Audio_Engine().on) return;
    // A voice id stops one voice; any other id stops the active voices of that sound. Both are
    // soft stops, finished by the tick.
    if (IsVoiceId(id)) return Audio_StopVoice(Audio_FindVoice(id), false);
    for (CNoise* voice : Audio_Engine().voices)
        if (voice->active && voice->soundId == id && voice->softStop == 0 && !voice->stopping)
            Audio_StopVoice(voice, false);
}

void Audio_StopAll(bool immediate) {
    for (CNoise* voice : Audio_Engine().voices) Audio_StopVoice(voice, immediate);
}

void Audio_PauseVoice(CNoise* voice) {
    if (voice == nullptr || !voice->active || Audio_GetSound(voice->soundId) == nullptr) return;
    if (voice->ogg) return Ogg_Player().PauseChannel(voice->sourceIndex);
    if (SourceState(voice) != AL_PLAYING) return;
    alSourcePause(Audio_VoiceSource(voice));
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR) OutputConsole->Output("Error pausing sound %d error code %d\n", voice->soundId, error);
}

void Audio_ResumeVoice(CNoise* voice) {
    if (voice == nullptr || !voice->active) return;
    if (voice->ogg) return Ogg_Player().ResumeChannel(voice->sourceIndex, voice);
    // Only a paused source is played again, because playing one that is already running would
    // restart it from the beginning.
    if (SourceState(voice) != AL_PAUSED) return;
    alPlayListenerMask(static_cast<uint32_t>(voice->listenerMask));
    alSourcePlay(Audio_VoiceSource(voice));
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR) OutputConsole->Output("Error resuming sound %d error code %d\n", voice->soundId, error);
}

void Audio_PauseSound(int32_t id) {
    if (Audio_Engine().on) ForVoicesOf(id, Audio_PauseVoice);
}

void Audio_ResumeSound(int32_t id) {
    if (Audio_Engine().on) ForVoicesOf(id, Audio_ResumeVoice);
}

void Audio_PauseAll() {
    if (!Audio_Engine().on) return;
    for (CNoise* voice : Audio_Engine().voices) Audio_PauseVoice(voice);
}

void Audio_ResumeAll() {
    if (!Audio_Engine().on) return;
    for (CNoise* voice : Audio_Engine().voices) Audio_ResumeVoice(voice);
}

// A voice keeps its last id after its sound ends, so the result may be inactive and callers check
// that where it matters. Returns null for ids outside the voice range.
CNoise* Audio_FindVoice(int32_t voiceId) {
    if (!IsVoiceId(voiceId)) return nullptr;
    for (CNoise* voice : Audio_Engine().voices)
        if (voice->voiceId == voiceId) return voice;
    return nullptr;
}

bool Audio_Exists(int32_t id) {
    if (g_CommandLine.noAudio) return false;
    // A voice exists while it sounds, whereas a sound exists as long as it has a record, playing
    // or not.
    if (IsVoiceId(id)) {
        CNoise* voice = Audio_FindVoice(id);
        return voice != nullptr && Sounding(voice);
    }
    return Audio_GetSound(id) != nullptr;
}

bool Audio_IsPlaying(int32_t id) {
    if (!Audio_Engine().on) return false;
    if (IsVoiceId(id)) {
        CNoise* voice = Audio_FindVoice(id);
        return voice != nullptr && Sounding(voice);
    }
    // A paused voice counts as playing, because Audio_VoiceAlive accepts both states. A voice in a
    // soft stop does not.
    for (CNoise* voice : Audio_Engine().voices)
        if (voice->soundId == id && Sounding(voice)) return true;
    return false;
}

bool Audio_IsPaused(int32_t id) {
    if (!Audio_Engine().on) return false;
    bool paused = false;
    ForVoicesOf(id, [&](CNoise* voice) { paused = paused || (voice->active && SourceState(voice) == AL_PAUSED); });
    return paused;
}

float Audio_GetSoundLength(int32_t id) {
    if (!Audio_Engine().on) return -1.0F;
    if (IsVoiceId(id)) {
        CNoise* voice = Audio_FindVoice(id);
        if (voice == nullptr) return -1.0F;
        // From here on a voice id is answered with the length of the sound it plays.
        id = voice->soundId;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr) return -1.0F;
    // While its group loads, the load thread fills the sound's buffer and data: the answer is the
    // length as it stood before the load (only this thread writes it), worked out once loaded.
    if (sound->length > 0.0F || AudioGroup_IsLoading(sound->group)) return sound->length;
    if (sound->IsOgg()) {
        Ogg_Player().GetStreamInfo(sound);
        return sound->length;
    }
    if (sound->alBuffer <= 0) return sound->length;
    const uint32_t buffer = static_cast<uint32_t>(sound->alBuffer);
    int32_t size = 0, bits = 0, channels = 0, frequency = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_BITS, &bits);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    alGetBufferi(buffer, AL_FREQUENCY, &frequency);
    // Rejects values that would divide by zero below; fewer than 8 bits would make bits / 8 zero.
    if (alGetError() != AL_NO_ERROR || channels <= 0 || bits < 8 || frequency <= 0) return -1.0F;
    // Bytes are divided down to frames, then by the rate: 176400 bytes of 16-bit stereo are 44100
    // frames, which last 1 s at 44100 Hz. The result is stored, so later calls return early.
    sound->length = static_cast<float>(size / channels / (bits / 8)) / static_cast<float>(frequency);
    return sound->length;
}

float Audio_GetTrackPos(int32_t id) {
    if (!Audio_Engine().on || id < 0) return 0.0F;
    CNoise* voice = nullptr;
    if (IsVoiceId(id)) {
        voice = Audio_FindVoice(id);
    } else if (cAudio_Sound* sound = Audio_GetSound(id); sound != nullptr && sound->isPlayQueue) {
        if (sound->queueVoice != nullptr && sound->queueVoice->soundId == id) voice = sound->queueVoice;
    } else {
        // An ordinary sound has no single playing position, as several voices may play it; the
        // answer is the offset where its next play starts.
        return sound != nullptr ? sound->trackPosition : 0.0F;
    }
    if (voice == nullptr) return 0.0F;
    if (voice->ogg) return OggTrackPos(voice);
    float seconds = 0.0F;
    alGetSourcef(Audio_VoiceSource(voice), AL_SEC_OFFSET, &seconds);
    return seconds;
}

float Audio_GetSoundGain(int32_t id) {
    if (!Audio_Engine().on) return 0.0F;
    if (IsVoiceId(id)) {
        CNoise* voice = Audio_FindVoice(id);
        // This is the voice's own gain, without the sound's or emitter's share, and during a fade
        // it is the value the last tick reached.
        return voice != nullptr ? voice->gain : 0.0F;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->gain : 0.0F;
}

float Audio_GetSoundPitch(int32_t id) {
    if (!Audio_Engine().on) return 1.0F;
    if (IsVoiceId(id)) {
        CNoise* voice = Audio_FindVoice(id);
        return voice != nullptr ? voice->pitch : 1.0F;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->pitch : 1.0F;
}

const char* Audio_GetName(int32_t id) {
    if (!Audio_Engine().on) return "<undefined>";
    if (IsVoiceId(id)) {
        CNoise* voice = Audio_FindVoice(id);
        if (voice == nullptr) return "<undefined>";
        id = voice->soundId;
    }
    const char* name = Audio_GetSoundName(id);
    return name != nullptr ? name : "<undefined>";
}

int32_t Audio_GetType(int32_t id) {
    // Audio_FindVoice returns null for a sound id, which then stays as it was.
    if (CNoise* voice = Audio_FindVoice(id)) id = voice->soundId;
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr) return -1;
    return sound->streamed ? 1 : 0;
}

void Audio_ApplyVoiceGain(CNoise* voice) {
    // A voice in a soft stop is skipped, or its source would become audible again before the tick
    // ends it.
    if (voice == nullptr || !voice->active || voice->softStop != 0) return;
    if (uint32_t source = Audio_VoiceSource(voice)) alSourcef(source, AL_GAIN, VoiceGain(voice));
}

void Audio_ApplySoundGain(int32_t soundId) {
    for (CNoise* voice : Audio_Engine().voices)
        if (voice->soundId == soundId) Audio_ApplyVoiceGain(voice);
}

void Audio_SetVoiceGain(CNoise* voice, float gain, int32_t milliseconds) {
    if (voice == nullptr) return;
    if (milliseconds != 0) {
        voice->fadeTargetGain = gain;
        voice->fadeStartGain = voice->gain;
        voice->fadeStartTime = Timing_Time();
        // The time is widened to 64 bits before it is scaled: 500 ms becomes 500000 clock units,
        // and 3000000 ms would overflow 32 bits.
        voice->fadeEndTime = voice->fadeStartTime + static_cast<int64_t>(milliseconds) * 1000;
        return;
    }
    // An equal gain needs no work unless a fade is running, which has to be cancelled or it would
    // carry the gain away again.
    if (gain == voice->gain && voice->fadeEndTime == 0) return;
    voice->gain = gain;
    voice->fadeEndTime = 0;
    Audio_ApplyVoiceGain(voice);
}

void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds) {
    if (!Audio_Engine().on) return;
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    if (!(gain >= 0.0F)) gain = 0.0F;
    if (IsVoiceId(id)) return Audio_SetVoiceGain(Audio_FindVoice(id), gain, milliseconds);
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr) return;
    // Records the fade and changes nothing audible yet. It starts from the current gain, so a new
    // fade takes over smoothly from one still under way.
    if (milliseconds != 0) {
        sound->fadeTargetGain = gain;
        sound->fadeStartGain = sound->gain;
        sound->fadeStartTime = Timing_Time();
        sound->fadeEndTime = sound->fadeStartTime + static_cast<int64_t>(milliseconds) * 1000;
        return;
    }
    if (gain == sound->gain && sound->fadeEndTime == 0) return;
    sound->gain = gain;
    sound->fadeEndTime = 0;
    Audio_ApplySoundGain(id);
}

void Audio_SetSoundPitch(int32_t id, float pitch) {
    if (!Audio_Engine().on) return;
    // NaN is replaced before the clamp, which would let it through.
    pitch = std::isnan(pitch) ? 1.0F : std::clamp(pitch, 0.0039F, 256.0F);
    if (IsVoiceId(id)) {
        CNoise* voice = Audio_FindVoice(id);
        if (voice == nullptr) return;
        voice->pitch = pitch;
        alSourcef(Audio_VoiceSource(voice), AL_PITCH, pitch);
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr) return;
    sound->pitch = pitch;
    for (CNoise* voice : Audio_Engine().voices) {
        if (voice->soundId != id || !voice->active || voice->softStop != 0) continue;
        // The emitter's pitch multiplies the sound's, as in Audio_PlaySound: 1.5 on an emitter at
        // 2 gives 3.
        alSourcef(Audio_VoiceSource(voice), AL_PITCH, pitch * (voice->emitter != nullptr ? voice->emitter->pitch : 1.0F));
    }
}

void Audio_SetTrackPos(int32_t id, float seconds) {
    if (!Audio_Engine().on) return;
    if (!(seconds >= 0.0F)) seconds = 0.0F;
    if (IsQueueId(id)) {
        OutputConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (!IsVoiceId(id)) {
        cAudio_Sound* sound = Audio_GetSound(id);
        // Stores a start offset for later plays and leaves the voices already playing where they
        // are. An offset at or past the end is ignored, as is any offset while the length is
        // unknown, since -1 and 0 are below no valid one.
        if (sound != nullptr && seconds < Audio_GetSoundLength(id)) sound->trackPosition = seconds;
        return;
    }
    CNoise* voice = Audio_FindVoice(id);
    // An Ogg voice seeks through its player, since its source holds just the chunks queued so far
    // and not the whole track.
    if (voice != nullptr && voice->ogg) return Ogg_Player().SetChannelPosition(voice->sourceIndex, seconds);
    if (voice == nullptr || !voice->active || !Audio_VoiceAlive(voice)) return;
    alSourcef(Audio_VoiceSource(voice), AL_SEC_OFFSET, seconds);
    Audio_CheckError("Set track position failed");
}

int32_t Audio_GetVoiceListenerMask(int32_t voiceId) {
    CNoise* voice = Audio_FindVoice(voiceId);
    // An unknown voice reports mask 1.
    return voice != nullptr ? voice->listenerMask : 1;
}

void Audio_SetVoiceListenerMask(int32_t voiceId, int32_t mask) {
    CNoise* voice = Audio_FindVoice(voiceId);
    if (voice == nullptr) return;
    voice->listenerMask = mask;
    alSourceListenerMask(Audio_VoiceSource(voice), static_cast<uint32_t>(mask));
}

void Audio_Tick() { Audio_TickAt(Timing_Time()); }

// Runs one tick for a given time, so that the fades in it share one clock reading. It does nothing
// while the engine is off or suspended. Group loads and the Ogg player come before the fades, and
// emitters, recordings and play queues after them.
void Audio_TickAt(int64_t now) {
    AudioEngine& engine = Audio_Engine();
    if (!engine.on || engine.suspended) return;
    ALState& layer = AL_State();
    // A mix time of zero means none has been recorded, so it starts at the present time instead of
    // a gap reaching back to zero.
    if (layer.LastMixTime.load() == 0) layer.LastMixTime.store(now);
    layer.AudioTickTime.store(now);
    ALC_CheckOutputDevice();
    AudioGroup_Update();
    if (engine.listener != nullptr) engine.listener->Apply();
    Audio_CheckError("Audio_Tick Start");
    Audio_TickOgg();
    // Sound gains advance before the voices below, because VoiceGain reads them; the other order
    // would make voices lag one tick behind.
    for (const std::vector<cAudio_Sound*>* table : {&engine.sounds, &engine.bufferSounds, &engine.playQueues}) {
        for (cAudio_Sound* sound : *table) {
            if (sound == nullptr) continue;
            AdvanceFade(&sound->gain, sound->fadeStartGain, sound->fadeTargetGain, sound->fadeStartTime,
                        &sound->fadeEndTime, now);
        }
    }
    for (CNoise* voice : engine.voices) {
        if (!voice->active) continue;
        if (voice->softStop > 0) {
            ++voice->softStop;
            // An immediate stop resets an ordinary voice at once. An Ogg voice waits for its
            // player to release it, so if it is still active on the next tick the count reaches 4
            // and is cleared.
            if (voice->softStop == 3) Audio_StopVoice(voice, true);
            else if (voice->softStop > 3) voice->softStop = 0;
            continue;
        }
        AdvanceFade(&voice->gain, voice->fadeStartGain, voice->fadeTargetGain, voice->fadeStartTime,
                    &voice->fadeEndTime, now);
        // Written for each active voice even without a fade of its own, which is how fades of the
        // sound's gain reach the source.
        if (uint32_t source = Audio_VoiceSource(voice)) alSourcef(source, AL_GAIN, VoiceGain(voice));
    }
    Audio_EmitterTick();
    Audio_DeliverRecordings();
    Audio_ProcessQueues();
    Audio_CheckError("Audio_Tick End");
}
