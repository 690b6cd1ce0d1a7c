/*
 * Checks buffer compression in both directions against Python's zlib, so an error shared by the
 * two halves of the buffer code cannot hide. Compressed ranges are inflated by Python, and
 * Python's streams are inflated by the buffer. The other tests feed in damaged, empty and
 * oversized streams and compare the console text exactly. Blocks that come back belong to the
 * caller and are freed once their bytes are copied out. The inflate limit is shared state, so the
 * test that changes it puts the old value back.
 */
#include <gtest/gtest.h>
#include <string>

#include "buffer_test_support.h"
#include "data/buffer/buffer_compression.h"
#include "foundation/memory/memory_manager.h"
#include "support/console_capture.h"
#include "support/external_tools.h"

namespace {

// The program is placed between double quotes, so it may use only single quotes itself. The input
// path reaches it as sys.argv[1].
std::string Python(const std::string& program, const std::string& inputPath) {
    return RunTool(std::string(kPython) + " -c \"" + program + "\" " + inputPath);
}

// Takes a block the buffer code made and frees it.
std::string Taken(uint8_t* block, int32_t length) {
    std::string bytes(reinterpret_cast<const char*>(block), static_cast<size_t>(length));
    MemoryManager_Free(block);
    return bytes;
}

TEST(BufferCompression, OutputInflatesWithPythonsZlib) {
    ScratchDir dir;
    std::string mixed = TestBytes(40000, 5);
    for (int i = 0; i < 60000; ++i) mixed += static_cast<char>("kestle buffers "[i % 15]);
    TestBuffer b(120000, BUFFER_FIXED, 8);
    b.SetBytes(mixed);
    // With 100,000 bytes used, -1 takes everything to the end, offset -3 is raised to 0, and 50
    // bytes from 99999 are cut to the single last byte. A size of 0 gives no block at all.
    const int32_t ranges[][2] = {{0, -1}, {35000, 20000}, {-3, 1}, {99999, 50}, {70000, 0}};
    for (auto& r : ranges) {
        SCOPED_TRACE(testing::Message() << r[0] << ", " << r[1]);
        int32_t length = 0;
        uint8_t* block = b->Compress(r[0], r[1], &length);
        if (r[1] == 0) {
            EXPECT_EQ(block, nullptr);
            continue;
        }
        ASSERT_NE(block, nullptr);
        std::string compressed = Taken(block, length);
        EXPECT_EQ(compressed.substr(0, 2), "\x78\x9C"); // a zlib stream at the default level
        std::string inflated = Python("import sys, zlib; sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1], 'rb').read()))",
                                      dir.Write("c", compressed));
        int32_t start = std::min(std::max(r[0], 0), 99999);
        EXPECT_EQ(inflated, mixed.substr(static_cast<size_t>(start), r[1] < 0 ? std::string::npos : static_cast<size_t>(r[1])));
    }
    TestBuffer unused(16, BUFFER_GROW);
    // Starts at 1 so that the 0 expected below proves the call wrote it.
    int32_t length = 1;
    EXPECT_EQ(unused->Compress(0, -1, &length), nullptr);
    EXPECT_EQ(length, 0);
}

TEST(BufferCompression, InflatesPythonsStreamsFromTheUsedBytes) {
    ScratchDir dir;
    // The long run of one letter makes the output, 53,000 bytes, far larger than its stream.
    std::string original = TestBytes(3000, 9) + std::string(50000, 'z');
    std::string path = dir.Write("original", original);
    for (const char* level : {"1", "9"}) {
        std::string stream = Python(std::string("import sys, zlib; sys.stdout.buffer.write(zlib.compress(open(sys.argv[1], 'rb').read(), ") +
                                        level + "))",
                                    path);
        // Bytes after the used size are never read; bytes after the stream's end are ignored.
        TestBuffer b(static_cast<int32_t>(stream.size()) + 100, BUFFER_GROW);
        // The 8 extra bytes fit in the 100 spare ones, so the byte at usedSize, changed next, is
        // still inside the block.
        b.SetBytes(stream + "trailing");
        b->data[b->usedSize] = 0xFF;
        int32_t length = 0;
        uint8_t* block = b->Decompress(&length);
        ASSERT_NE(block, nullptr) << level;
        EXPECT_TRUE(Taken(block, length) == original) << level;
    }
}

TEST(BufferCompression, DamagedStreamsFailWithTheInflateMessage) {
    ConsoleCapture console;
    int32_t length = 1;
    TestBuffer text(16, BUFFER_FIXED);
    // A zlib header's first two bytes, read as one big-endian number, must divide by 31. "no" is
    // 0x6E6F or 28271, which leaves 30, hence the header message.
    text.SetBytes("not a zlib steam");
    EXPECT_EQ(text->Decompress(&length), nullptr);
    EXPECT_EQ(console.Take(), "inflate failed with error:-3 incorrect header check\n");

    TestBuffer whole(64, BUFFER_FIXED);
    whole.SetBytes(std::string(64, 'a'));
    uint8_t* block = whole->Compress(0, -1, &length);
    ASSERT_NE(block, nullptr);
    std::string stream = Taken(block, length);
    TestBuffer cut(64, BUFFER_FIXED);
    // Three of the four checksum bytes go, so inflate runs out of input after all the data is out.
    // That is error -5, for which zlib gives no text, so the message ends in a space.
    cut.SetBytes(stream.substr(0, stream.size() - 3)); // the checksum is missing
    EXPECT_EQ(cut->Decompress(&length), nullptr);
    EXPECT_EQ(console.Take(), "inflate failed with error:-5 \n");

    TestBuffer empty(8, BUFFER_FIXED);
    // Nothing to inflate is not damage: the result is null with length 0, and the console stays
    // silent.
    EXPECT_EQ(empty->Decompress(&length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(console.Take(), "");
}

// A stream may not inflate past the limit: a few kilobytes of input cannot take all memory.
TEST(BufferCompression, DecompressionHasABound) {
    ConsoleCapture console;
    int32_t saved = Buffer_GetDecompressLimit();
    EXPECT_EQ(saved, kBufferDefaultDecompressLimit);
    EXPECT_EQ(saved, 128 << 20);
    const std::string zeros(20000, '\0');
    TestBuffer source(20000, BUFFER_FIXED);
    source.SetBytes(zeros);
    int32_t length = 0;
    uint8_t* compressed = source->Compress(0, -1, &length);
    std::string stream = Taken(compressed, length);
    TestBuffer b(static_cast<int32_t>(stream.size()), BUFFER_FIXED);
    b.SetBytes(stream);

    // The data inflates to exactly 20000 bytes, so the limit itself is allowed and one byte less
    // is refused. A limit of 0 refuses too; it does not mean unlimited.
    for (int32_t limit : {20000, 19999, 100, 9000, 0}) {
        SCOPED_TRACE(limit);
        Buffer_SetDecompressLimit(limit);
        uint8_t* block = b->Decompress(&length);
        if (limit >= 20000) {
            EXPECT_EQ(console.Take(), "");
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(Taken(block, length) == zeros);
        } else {
            EXPECT_EQ(block, nullptr);
            EXPECT_EQ(console.Take(), "inflate failed with error:-4 output larger than the limit\n");
        }
    }

    // Fifty megabytes of zeros in about fifty kilobytes, against a limit of one megabyte.
    Buffer_SetDecompressLimit(1 << 20);
    TestBuffer big(50 << 20, BUFFER_FIXED);
    // Nothing was written, so the used size is raised by hand; Compress covers only used bytes and
    // would otherwise return null.
    big->usedSize = big->size;
    compressed = big->Compress(0, -1, &length);
    std::string bomb = Taken(compressed, length);
    EXPECT_LT(bomb.size(), 100000u);
    TestBuffer small(static_cast<int32_t>(bomb.size()), BUFFER_FIXED);
    small.SetBytes(bomb);
    EXPECT_EQ(small->Decompress(&length), nullptr);
    EXPECT_EQ(console.Take(), "inflate failed with error:-4 output larger than the limit\n");
    Buffer_SetDecompressLimit(saved);
}

} // namespace
