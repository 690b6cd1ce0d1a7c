#pragma once

#include <cstdint>

struct cAudio_Sound;

// The package's sound chunks, read by the chunk walk with the chunk body, its length and the
// package image. Every offset is bounded by its chunk and the image; damage is reported as a load
// error naming the chunk and field.
bool Audio_Load(uint8_t* body, uint32_t length, uint8_t* image); // SOND
bool AudioGroup_Load(uint8_t* body, uint32_t length, uint8_t* image); // AGRP, only with the option on
bool Audio_AudoChunk(uint8_t* body, uint32_t length, uint8_t* image); // the package's AUDO (group 0)

// Points each sound of `group` at its entry of an AUDO body (offsets from `base`, the first byte
// of the file holding it, `fileLength` bytes long). False, changing nothing, when the table or an
// entry runs past the body or the file.
bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* base, uint64_t fileLength, int32_t group);

// The group table: `count` groups with ids 0 to count - 1, and a group's name.
void AudioGroup_CreateTable(int32_t count);
void AudioGroup_SetName(int32_t group, const char* name);

// The sound of an id (assets 0 to count - 1, streams 300000 + slot), or null.
cAudio_Sound* Audio_GetSound(int32_t id);
int32_t Audio_SoundCount();

// The last asset index whose name is exactly `name`, -1 for none; the name of an asset index
// (null for an empty slot).
int32_t Audio_FindSoundByName(const char* name);
const char* Audio_GetSoundName(int32_t index);

// Start-up's preparation of the sounds: groups get their assets, and every asset of group 0 (every
// asset without groups) its AL buffer.
void Audio_PrepareSounds();
void AudioGroup_AssignSounds();
// Builds the AL buffer of one sound of `group` from its encoded bytes.
void Audio_PrepareSound(cAudio_Sound* sound, int32_t group);
// Deletes the sound's AL buffer.
void Audio_FreeSoundBuffer(cAudio_Sound* sound);
