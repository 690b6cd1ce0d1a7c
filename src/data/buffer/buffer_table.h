#pragma once

#include <cstdint>

#include "data/buffer/buffer_value.h"

class IBuffer;
struct Mutex;

// The one table of buffers that scripts and engine code address by index. Creation may happen on
// any thread: a slot is reserved under "Buffer_Alloc" and the buffer stored under it, and lookups
// never see a half-made table. Everything else about a buffer belongs to the game thread, which
// holds "g_pBufferMutex" for the whole of every frame tick; native code on other threads takes it
// too, so it reaches buffers only between frames.

// The two re-entrant locks, made on first use.
Mutex* Buffer_TableMutex(); // "g_pBufferMutex"
Mutex* Buffer_AllocMutex(); // "Buffer_Alloc"

// The lowest empty slot, reserved for the caller (the table doubles, from 32 slots, when none is
// empty); -1 when the table cannot grow. Store a buffer in it with `Buffer_Store` or give it back
// with `Buffer_Free`.
int32_t Buffer_AllocIndex();
void Buffer_Store(int32_t index, IBuffer* buffer);

// A new buffer's index: fixed, grow, wrap and vertex kinds a `Buffer_Standard`, kind 3 a
// `Buffer_Fast`. Another kind reports "Unknown buffer type, ..." and leaves no slot taken. -1 when
// the size is negative or too large for the alignment, or memory is refused.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// A buffer holding the bytes (used size = size). Fast buffers copy them (the caller keeps its
// block); the others stand over the block, taking it over when `owns` is set.
int32_t Buffer_CreateFromMemory(uint8_t* bytes, int32_t size, bool owns, int32_t kind, int32_t alignment);

// The buffer of an index; null for an index outside the table, an empty or a reserved slot.
IBuffer* Buffer_Get(int32_t index);
// Deletes the buffer of an index and empties its slot, whatever its reference count (engine use).
void Buffer_Free(int32_t index);
// Deletes every buffer and the table itself (shut-down).
void Buffer_FreeAll();
// The number of buffers; the table's length in `outLength` when asked.
int32_t Buffer_CountLive(int32_t* outLength);

// `IBuffer::WriteBytes` (1, ...) and `IBuffer::Write` on a buffer named by index; an index without
// a buffer reports "Illegal Buffer Index %d" and answers -1.
int32_t Buffer_WriteBytesByIndex(int32_t index, const void* bytes, int32_t count);
int32_t Buffer_WriteValueByIndex(int32_t index, int32_t type, const BufferValue& value);
