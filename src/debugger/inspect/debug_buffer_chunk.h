#pragma once

#include <cstdint>

class DebugReply;

// One chunk of a buffer's bytes for command 16: u32 buffer index, then u32 0xFFFFFFFF when no
// buffer has that index; else u32 size, kind, alignment, position, the chunk's offset and length,
// then its bytes. A chunk is 1,024 bytes from the chunk number times 1,024; a number at or past the
// end gives the last chunk (offset 0 for an empty buffer).
void Debug_WriteBufferChunk(DebugReply& reply, int32_t bufferIndex, uint32_t chunk);
