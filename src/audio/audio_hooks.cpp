/*
 * Connects the audio engine to lower layers that hold function tables: sound name lookups go to
 * the objects layer and video operations to the system layer, both in one call to
 * Audio_InstallHooks.
 */
#include "audio/audio_hooks.h"

#include "audio/sound_assets.h"
#include "audio/video/video_player.h"
#include "objects/objects_hooks.h"
#include "system/system_hooks.h"

namespace {

constexpr SoundAssetLookups kSoundLookups = {Audio_GetSoundName, Audio_FindSoundByName};

constexpr VideoOperations kVideoOperations = {
    .open = Video_Open,
    .close = Video_Close,
    .draw = Video_Draw,
    .setVolume = Video_SetVolume,
    .pause = Video_Pause,
    .resume = Video_Resume,
    .enableLoop = Video_EnableLoop,
    .seekTo = Video_SeekTo,
    .durationMs = Video_GetDuration,
    .positionMs = Video_GetPosition,
    .status = Video_GetStatus,
    .isLooping = Video_IsLooping,
    .volume = Video_GetVolume,
};

} // namespace

// Passes the tables by address; they are namespace-scope constants, so the pointers stay valid
// until the program ends.
void Audio_InstallHooks() {
    ObjectsHooks_SetSounds(&kSoundLookups);
    SystemHooks_SetVideo(&kVideoOperations);
}
