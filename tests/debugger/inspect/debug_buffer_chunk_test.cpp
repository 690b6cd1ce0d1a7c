#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "debugger/debug_wire.h"
#include "debugger/link/debug_link.h"

namespace {

// Command 16 over a 2,500-byte buffer of known bytes: each chunk number gives the chunk at its
// offset, one past the end gives the last chunk, and a missing buffer the 0xFFFFFFFF word alone.
TEST(DebugBufferChunk, ChunksAreCutFromTheBuffer) {
    DebugLink_Reset();
    const int32_t index = Buffer_Create(2500, BUFFER_FIXED, 4);
    ASSERT_GE(index, 0);
    IBuffer* buffer = Buffer_Get(index);
    for (int32_t i = 0; i < 2500; ++i) buffer->data[i] = static_cast<uint8_t>(i * 7);
    buffer->position = 12;
    const auto bytes = [&](uint32_t offset, uint32_t length) {
        return std::vector<uint8_t>(buffer->data + offset, buffer->data + offset + length);
    };
    struct Case {
        uint32_t chunk;
        uint32_t offset;
        uint32_t length;
    };
    for (const Case& c : {Case{0, 0, 1024}, Case{1, 1024, 1024}, Case{2, 2048, 452}, Case{5, 2048, 452},
                          Case{0xFFFFFFFF, 2048, 452}}) {
        SCOPED_TRACE(c.chunk);
        EXPECT_EQ(BodyOf(16, Le().S32(1).S32(index).U32(c.chunk)),
                  Le().U32(1).S32(index).U32(2500).U32(BUFFER_FIXED).U32(4).U32(12).U32(c.offset).U32(c.length).Raw(
                          bytes(c.offset, c.length)).Get());
    }
    // A missing buffer, a negative index, and a count past what the request holds.
    EXPECT_EQ(BodyOf(16, Le().S32(3).S32(index + 50).U32(0).S32(-1).U32(0)),
              Le().U32(2).S32(index + 50).U32(0xFFFFFFFF).S32(-1).U32(0xFFFFFFFF).Get());
    Buffer_Free(index);
    EXPECT_EQ(BodyOf(16, Le().S32(1).S32(index).U32(0)), Le().U32(1).S32(index).U32(0xFFFFFFFF).Get());
    DebugLink_Reset();
}

} // namespace
