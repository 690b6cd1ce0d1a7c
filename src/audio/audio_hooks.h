#pragma once

// Installs the audio engine into the floors below: the sound names of the asset lookups and the
// video player's operations of the video built-ins. (The game's audio-engine option the engine
// follows is a game setting, foundation/run/game_settings.h.)
void Audio_InstallHooks();
