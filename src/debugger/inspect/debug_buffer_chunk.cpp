/*
 * Copies one fixed-size window of a buffer into a debugger reply, after a header that tells the
 * reader where the window lies.
 */
#include "debugger/inspect/debug_buffer_chunk.h"

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "debugger/link/debug_packets.h"

namespace {

constexpr uint32_t kChunkBytes = 1024;

} // namespace

void Debug_WriteBufferChunk(DebugReply& reply, int32_t bufferIndex, uint32_t chunk) {
    reply.U32(static_cast<uint32_t>(bufferIndex));
    const IBuffer* buffer = Buffer_Get(bufferIndex);
    // An empty buffer may lack a data pointer and still gets its header; a negative size, or bytes
    // without a pointer, is answered like a missing buffer.
    if (buffer == nullptr || buffer->size < 0 || (buffer->data == nullptr && buffer->size > 0)) {
        reply.U32(0xFFFFFFFF);
        return;
    }
    const auto size = static_cast<uint32_t>(buffer->size);
    // Counted in 64 bits: a large chunk number must not wrap back into the buffer.
    uint64_t offset = static_cast<uint64_t>(chunk) * kChunkBytes;
    // With size 2500, chunk 7 starts at 7168, past the end, so the offset becomes 2499 / 1024 *
    // 1024 = 2048 and the length 452. Subtracting 1 keeps a size of exactly 2048 on its last full
    // chunk, at 1024.
    if (offset >= size) offset = size == 0 ? 0 : (size - 1) / kChunkBytes * kChunkBytes;
    const uint32_t length = size - static_cast<uint32_t>(offset) < kChunkBytes ? size - static_cast<uint32_t>(offset) : kChunkBytes;
    reply.U32(size);
    reply.U32(static_cast<uint32_t>(buffer->kind));
    reply.U32(static_cast<uint32_t>(buffer->alignment));
    reply.U32(static_cast<uint32_t>(buffer->position));
    reply.U32(static_cast<uint32_t>(offset));
    reply.U32(length);
    if (length > 0) reply.Bytes(buffer->data + offset, length);
}
