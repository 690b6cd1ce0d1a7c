#include "audio/audio_hooks.h"

#include "audio/sound_assets.h"
#include "objects/objects_hooks.h"

namespace {

constinit AudioHooks g_hooks{};

constexpr SoundAssetLookups kSoundLookups = {Audio_GetSoundName, Audio_FindSoundByName};

} // namespace

const AudioHooks& AudioHooks_Get() { return g_hooks; }
void AudioHooks_SetEngineOption(bool (*engineOption)()) { g_hooks.engineOption = engineOption; }
void AudioHooks_SetOverlayFlags(uint32_t* overlayFlags) { g_hooks.overlayFlags = overlayFlags; }
void AudioHooks_Reset() { g_hooks = AudioHooks{}; }

bool AudioHooks_EngineOption() { return g_hooks.engineOption != nullptr && g_hooks.engineOption(); }

void Audio_InstallHooks() { ObjectsHooks_SetSounds(&kSoundLookups); }
