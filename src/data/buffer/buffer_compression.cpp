/*
 * Packs a range of a buffer into a zlib stream and inflates a buffer's used bytes back, each time
 * into a new MemoryManager block that passes to the caller. The block's byte count goes into
 * `outSize`, which is zeroed first, so every failure answers null with a size of 0. The buffer's
 * own bytes and sizes are not changed. The decompression limit is one global value shared by all
 * buffers, and `Decompress` reads it once per call.
 */
#include "data/buffer/buffer_compression.h"

#include <algorithm>
#include <limits>
#include <zlib.h>

#include "data/buffer/buffer.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"

namespace {

int32_t g_decompressLimit = kBufferDefaultDecompressLimit;

} // namespace

int32_t Buffer_GetDecompressLimit() { return g_decompressLimit; }
// A negative limit becomes 0, under which only a stream that inflates to nothing succeeds.
void Buffer_SetDecompressLimit(int32_t bytes) { g_decompressLimit = std::max(bytes, 0); }

uint8_t* IBuffer::Compress(int32_t offset, int32_t size, int32_t* outSize) {
    *outSize = 0;
    if (!ClampToUsed(&offset, &size)) return nullptr;
    // Room for the worst case: zlib's own bound, never less than the customary size + 1% + 12.
    uLong room = std::max<uLong>(compressBound(static_cast<uLong>(size)), static_cast<uLong>(size) + size / 100 + 12);
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(room, __FILE__, __LINE__, false));
    if (block == nullptr) return nullptr;
    // `compress` takes the room in `length` and replaces it with the bytes written, which must
    // also fit the signed `outSize`.
    uLongf length = room;
    if (compress(block, &length, data + offset, static_cast<uLong>(size)) != Z_OK ||
        length > static_cast<uLongf>(std::numeric_limits<int32_t>::max())) {
        MemoryManager_Free(block);
        return nullptr;
    }
    auto* shrunk = static_cast<uint8_t*>(MemoryManager_Realloc(block, length, __FILE__, __LINE__));
    if (shrunk == nullptr) {
        MemoryManager_Free(block);
        return nullptr;
    }
    *outSize = static_cast<int32_t>(length);
    return shrunk;
}

uint8_t* IBuffer::Decompress(int32_t* outSize) {
    *outSize = 0;
    if (data == nullptr || usedSize <= 0) return nullptr;
    z_stream stream{};
    stream.next_in = data;
    stream.avail_in = static_cast<uInt>(usedSize);
    int result = inflateInit(&stream);
    if (result != Z_OK) {
        OutputConsole->Output("inflateInit failed with error:%d\n", result);
        return nullptr;
    }
    // The output starts at twice the input (at least 8 KB) and doubles whenever it is full, so that
    // a stream that inflates a thousandfold is copied a few times, not a thousand. It never passes
    // one byte beyond the limit: a stream that fills that byte is longer than allowed.
    int64_t limit = g_decompressLimit;
    // Held in 64 bits, since a limit of 2147483647 plus one would overflow an int32_t. With a
    // limit of 10000 and 1000 bytes of input the capacity goes from 8192 to 10001, not to 16384.
    int64_t ceiling = limit + 1;
    int64_t capacity = std::min(std::max<int64_t>(2 * int64_t{usedSize}, 8192), ceiling);
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    uint8_t* answer = nullptr;
    while (block != nullptr) {
        // Set anew each round, because growing may have moved the block; `total_out` counts what
        // earlier rounds wrote.
        stream.next_out = block + stream.total_out;
        stream.avail_out = static_cast<uInt>(capacity - static_cast<int64_t>(stream.total_out));
        // A stream that is cut short still ends the loop: once its input is spent, a call that can
        // make no progress returns Z_BUF_ERROR.
        result = inflate(&stream, Z_NO_FLUSH);
        const bool overLimit = static_cast<int64_t>(stream.total_out) > limit;
        if (result == Z_STREAM_END && !overLimit) {
            answer = block;
            *outSize = static_cast<int32_t>(stream.total_out);
            break;
        }
        if (result != Z_OK && result != Z_STREAM_END) {
            OutputConsole->Output("inflate failed with error:%d %s\n", result, stream.msg != nullptr ? stream.msg : "");
            break;
        }
        if (overLimit) {
            OutputConsole->Output("inflate failed with error:%d %s\n", Z_MEM_ERROR, "output larger than the limit");
            break;
        }
        // Here the output is within the limit, so a full block is still below the ceiling and
        // growing adds at least one byte.
        if (stream.avail_out == 0) {
            capacity = std::min(2 * capacity, ceiling);
            auto* grown = static_cast<uint8_t*>(MemoryManager_Realloc(block, static_cast<size_t>(capacity), __FILE__, __LINE__));
            if (grown == nullptr) break;
            block = grown;
        }
    }
    // Every way out of the loop comes through here, so zlib's state is released on failure too.
    inflateEnd(&stream);
    if (answer == nullptr) MemoryManager_Free(block);
    return answer;
}
