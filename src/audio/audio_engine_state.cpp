#include "audio/audio_engine_state.h"

#include "audio/al/al_calls.h"
#include "audio/audio_groups.h"
#include "audio/audio_recording.h"
#include "audio/audio_streams.h"
#include "audio/audio_voices.h"
#include "audio/buffer_sounds.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/play_queues.h"
#include "audio/sound_hardware.h"
#include "audio/video/video_player.h"
#include "foundation/memory/memory_manager.h"

AudioEngine& Audio_Engine() {
    static AudioEngine engine;
    return engine;
}

void Audio_PackageGone() {
    AudioEngine& engine = Audio_Engine();
    // The video's decode thread feeds a source of the device about to close.
    Video_PackageGone();
    // Recordings, queues and buffer sounds are the game's: they go before the game buffers their
    // AL buffers read, each buffer sound giving its reference back.
    Audio_StopRecordings();
    Audio_FreePlayQueues();
    Audio_FreeBufferSounds();
    // A load still running prepares sounds of the tables about to go.
    AudioGroup_FreeTable();
    Audio_StopAll(true);
    // The workers read the voices, sounds and sources about to go.
    delete engine.ogg;
    engine.ogg = nullptr;
    Audio_FreeStreams();
    for (CNoise* voice : engine.voices) {
        if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
        if (uint32_t source = Audio_VoiceSource(voice)) alSourcei(source, AL_BUFFER, 0);
        delete voice;
    }
    if (!engine.sources.empty()) alDeleteSources(static_cast<int32_t>(engine.sources.size()), engine.sources.data());
    for (cAudio_Sound* sound : engine.sounds) delete sound;
    for (char* name : engine.names) MemoryManager_Free(name);
    for (CEmitter* emitter : engine.emitters) delete emitter;
    delete engine.listener;
    if (engine.hardware != nullptr) engine.hardware->Quit();
    delete engine.hardware;
    engine = AudioEngine{};
    alGetError();
}
