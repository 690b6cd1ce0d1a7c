#pragma once

#include <cstdint>

struct cAudio_Sound;

// The audio engine's side of the Ogg player: what the play paths, the built-ins and the frame
// call.

// A streamed sound without a path takes its bundle-area path when the file is there.
void Audio_ResolveStreamPath(cAudio_Sound* sound);
// audio_play_in_sync_group: the member slot, -1 on failure.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
// After each step phase: the Ogg player's voices, only while it polls on the game thread.
void Audio_UpdateStreams();
// The Ogg step of the audio tick.
void Audio_TickOgg();
// The debug overlay's sync-group view (flag 0x20): the Ogg player's `DrawSyncGroupDebug`.
void Audio_DumpSyncGroups();
