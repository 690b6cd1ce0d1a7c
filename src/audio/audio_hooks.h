#pragma once

#include <cstdint>

// What the audio engine reads from the floors above it, installed once at start-up: the game's
// audio-engine option (installed by the game, `InstallFloorHooks`). One reset takes every entry
// out.
struct AudioHooks {
    bool (*engineOption)() = nullptr; // null: the option reads as off
};

const AudioHooks& AudioHooks_Get();
void AudioHooks_SetEngineOption(bool (*engineOption)());
void AudioHooks_Reset();

// Whether the game's audio-engine option is on, through the installed entry.
bool AudioHooks_EngineOption();

// Installs the audio engine into the floors below: the sound names of the asset lookups and the
// video player's operations of the video built-ins.
void Audio_InstallHooks();
