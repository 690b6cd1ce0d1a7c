#pragma once

#include <cstdint>

// Audio groups other than 0 load from their files on request, on a thread of their own, and
// unload once no voice plays them. Group 0 is the package's and always loaded.
bool AudioGroup_LoadFile(int32_t group);
bool AudioGroup_Unload(int32_t group);
bool AudioGroup_IsLoaded(int32_t group);
// True from a load's start until the tick finds it finished: the load thread may still be filling
// the group's sound records, which the game thread then leaves alone.
bool AudioGroup_IsLoading(int32_t group);
double AudioGroup_GetProgress(int32_t group);
// The group's name, "<undefined>" for a missing group.
const char* AudioGroup_GetName(int32_t group);
// Soft-stops every voice of the group's sounds.
void AudioGroup_StopAll(int32_t group);
void AudioGroup_SetGain(int32_t group, float gain, int32_t milliseconds);
// False while an active voice plays a sound of the group.
bool AudioGroup_IsIdle(int32_t group);
// The audio tick's step: unloads that have gone idle finish, loads that have finished post their
// "audiogroup_load" event.
void AudioGroup_Update();
// Prepares every sound of the group (the load thread's body), adding to its progress.
void AudioGroup_LoadSounds(int32_t group);
// One more sound prepared: percent = loaded x 100 / sound count, written under the thread's lock.
void AudioGroup_AddProgress(int32_t group);
// Waits for every load thread and frees the group table.
void AudioGroup_FreeTable();
