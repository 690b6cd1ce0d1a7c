/*
 * Stands between the audio engine and the Ogg player: it vets a sound before it joins a sync group
 * and passes the frame's voice update on. The update calls test engine.ogg themselves, because
 * Ogg_Player() would create a player merely to update it.
 */
#include "audio/ogg/audio_ogg_front.h"

#include "audio/audio_engine_state.h"
#include "audio/audio_groups.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound_assets.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/files/file_areas.h"
#include "foundation/text/console.h"

// A path once set is kept. When the file is missing the path stays null, so a later call looks
// again.
void Audio_ResolveStreamPath(cAudio_Sound* sound) {
    if (!sound->streamed || sound->resolvedPath != nullptr || sound->fileName == nullptr) return;
    char path[1024] = {};
    ResolveBundlePath(path, sizeof path, sound->fileName);
    if (BundleFileExists(sound->fileName)) sound->resolvedPath = String_Duplicate(path);
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId) {
    if (!Audio_Engine().on) return -1;
    cAudio_Sound* sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        OutputConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!AudioGroup_IsLoaded(sound->group)) {
        const char* name = Audio_GetSoundName(soundId);
        OutputConsole->Output("%s: Audio Group %d is not loaded\n", name != nullptr ? name : "", sound->group);
        return -1;
    }
    if (!sound->IsOgg()) {
        OutputConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    // Must come before PlaySound, which refuses a streamed sound whose path is still null.
    Audio_ResolveStreamPath(sound);
    return Ogg_Player().PlaySound(sound, nullptr, group);
}

void Audio_UpdateStreams() {
    AudioEngine& engine = Audio_Engine();
    if (engine.ogg != nullptr && engine.ogg->polling) engine.ogg->UpdateVoices(engine.voices);
}

void Audio_TickOgg() {
    AudioEngine& engine = Audio_Engine();
    if (engine.ogg != nullptr) engine.ogg->UpdateVoices(engine.voices);
}
