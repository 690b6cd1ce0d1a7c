#pragma once

#include <cstdint>

// Buffer sounds: PCM samples the game wrote into one of its buffers, played in place. The AL
// buffer does not copy the bytes, so each sound holds a reference on its game buffer until it is
// freed. Ids are 100000 + slot.

// The AL format of a buffer value type (1 unsigned 8-bit, 4 signed 16-bit) and channel layout
// (0 mono, 1 stereo, 2 three-dimensional, which plays as mono); 0 for another type.
int32_t Audio_BufferSoundFormat(int32_t format, int32_t channels);

// audio_create_buffer_sound: a new sound over `length` bytes of the buffer from `offset` (0: the
// rest of its used bytes), or -1 after the error or message of the first check that fails.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
// audio_free_buffer_sound: stops its voices at once, gives the game buffer back its reference and
// frees the slot with the AL buffer; 0 when the id names no buffer sound.
int32_t Audio_FreeBufferSound(int32_t id);
// The id of the buffer sound whose AL buffer is `alBuffer`, first in slot order; -1 for none.
int32_t Audio_FindBufferSound(uint32_t alBuffer);
// The package goes: every buffer sound is freed as above, before the game buffers are deleted.
void Audio_FreeBufferSounds();
