/*
 * Manages sound records for streams that scripts create from files. A stream's id is a base plus
 * its slot in the engine's stream table, and lookups go through Audio_GetStream. Destroying is
 * done in two steps: Audio_DestroyStream stops the voices and marks the record, and
 * Audio_FreeDestroyedStreams deletes it later, when the Ogg player no longer uses it.
 */
#include "audio/audio_streams.h"

#include "audio/audio_engine_state.h"
#include "audio/audio_voices.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound_records.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/files/file_areas.h"
#include "foundation/text/console.h"

int32_t Audio_CreateStream(const char* fileName) {
    char path[kResolvedPathBytes];
    if (!ResolveExistingFile(path, sizeof path, fileName)) {
        OutputConsole->Output("audio_create_stream : could not file file '%s'\n", fileName != nullptr ? fileName : "");
        return -1;
    }
    auto* sound = new cAudio_Sound();
    sound->streamed = true;
    sound->compressed = true;
    sound->alBuffer = 0;
    sound->channels = 1;
    sound->length = 0.0F;
    sound->fileName = String_Duplicate(path);
    sound->resolvedPath = String_Duplicate(path);
    sound->group = 0;
    // Freed slots are never taken again: a new stream always gets a new id.
    std::vector<cAudio_Sound*>& streams = Audio_Engine().streams;
    streams.push_back(sound);
    // The new record sits in the last slot, so with a base of 300000 the third stream gets 300002.
    const int32_t id = AUDIO_STREAM_BASE + static_cast<int32_t>(streams.size()) - 1;
    OutputConsole->Output("create stream %d\n", id);
    return id;
}

int32_t Audio_DestroyStream(int32_t id) {
    if (id < AUDIO_STREAM_BASE || id >= AUDIO_VOICE_BASE) {
        OutputConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    std::vector<cAudio_Sound*>& streams = Audio_Engine().streams;
    const size_t slot = static_cast<size_t>(id - AUDIO_STREAM_BASE);
    // Destroying a stream a second time returns -1, whether its record is still marked or already
    // freed.
    if (slot >= streams.size() || streams[slot] == nullptr || streams[slot]->destroyed) return -1;
    for (CNoise* voice : Audio_Engine().voices)
        if (voice->active && voice->soundId == id) Audio_StopVoice(voice, true);
    streams[slot]->destroyed = true;
    return 1;
}

cAudio_Sound* Audio_GetStream(int32_t id) {
    const std::vector<cAudio_Sound*>& streams = Audio_Engine().streams;
    // Subtracts in 64 bits, as a very negative id would overflow 32.
    const int64_t slot = static_cast<int64_t>(id) - AUDIO_STREAM_BASE;
    if (slot < 0 || slot >= static_cast<int64_t>(streams.size())) return nullptr;
    cAudio_Sound* sound = streams[static_cast<size_t>(slot)];
    return sound != nullptr && !sound->destroyed ? sound : nullptr;
}

void Audio_FreeDestroyedStreams() {
    AudioEngine& engine = Audio_Engine();
    for (size_t i = engine.streams.size(); i-- > 0;) {
        cAudio_Sound* sound = engine.streams[i];
        if (sound == nullptr || !sound->destroyed) continue;
        if (engine.ogg != nullptr && engine.ogg->ChannelPlays(sound)) continue;
        delete sound;
        // The slot stays in the table as null, since removing it would shift the ids of later
        // streams.
        engine.streams[i] = nullptr;
    }
}

void Audio_FreeStreams() {
    // Does not ask the Ogg player first, so no channel may still be using a stream here.
    for (cAudio_Sound*& sound : Audio_Engine().streams) {
        delete sound;
        sound = nullptr;
    }
    Audio_Engine().streams.clear();
}
