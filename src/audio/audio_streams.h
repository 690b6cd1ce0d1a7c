#pragma once

#include <cstdint>

// Streams: Ogg files of the save or bundle area that scripts play through the Ogg player, with ids
// 300000 + slot. A destroyed stream stops playing at once, and its record goes once no channel
// plays it; its slot is never used again, so ids stay unique.
int32_t Audio_CreateStream(const char* fileName);
int32_t Audio_DestroyStream(int32_t id);
// The record of a stream id that is not destroyed, or null.
struct cAudio_Sound;
cAudio_Sound* Audio_GetStream(int32_t id);
// Frees the destroyed streams that no channel plays (from the last to the first).
void Audio_FreeDestroyedStreams();
// Frees every stream record (the package is gone).
void Audio_FreeStreams();
