#include <gtest/gtest.h>
#include <string>

#include "buffer_test_support.h"
#include "data/buffer/buffer_ranges.h"
#include "support/external_tools.h"
#include "support/file_area_tree.h"

namespace {

std::string Sequence(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += static_cast<char>(i);
    return bytes;
}

TEST(BufferSave, WritesTheUsedBytesOfTheClampedRange) {
    FileAreaTree tree;
    TestBuffer b(32, BUFFER_FIXED);
    b.SetBytes("0123456789");
    struct Case {
        int32_t offset, size;
        std::string expected;
    } cases[] = {
        {0, -1, "0123456789"}, {20, 5, "9"}, {-5, 3, "012"}, {4, 100, "456789"}, {3, 0, ""},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(b->Save("out.bin", c.offset, c.size));
        EXPECT_EQ(tree.Read("data/Game/out.bin"), c.expected) << c.offset << " " << c.size;
    }
    TestBuffer empty(8, BUFFER_GROW);
    ASSERT_TRUE(empty->Save("sub/empty.bin", 0, -1));
    EXPECT_TRUE(tree.Exists("data/Game/sub/empty.bin"));
    EXPECT_EQ(tree.Read("data/Game/sub/empty.bin"), "");
}

TEST(BufferLoad, CutsToTheBufferGrowsAndWraps) {
    FileAreaTree tree;
    tree.Write("data/Game/hundred.bin", Sequence(100));

    TestBuffer fixed(40, BUFFER_FIXED);
    ASSERT_TRUE(fixed->Load("hundred.bin", 0, -1, 30));
    EXPECT_EQ(fixed.Bytes(), std::string(30, '\0') + Sequence(10));
    EXPECT_EQ(fixed->usedSize, 40);
    EXPECT_EQ(fixed->position, 0); // loads leave the position alone
    ASSERT_TRUE(fixed->Load("hundred.bin", 0, -1, 40)); // at the end: nothing
    ASSERT_TRUE(fixed->Load("hundred.bin", 95, 20, 0)); // the last five bytes
    EXPECT_EQ(fixed.Bytes().substr(0, 5), Sequence(100).substr(95));

    TestBuffer grow(0, BUFFER_GROW);
    ASSERT_TRUE(grow->Load("hundred.bin", 0, -1, 8));
    EXPECT_EQ(grow->size, 108);
    EXPECT_EQ(grow->usedSize, 108);
    EXPECT_EQ(grow.Bytes(), std::string(8, '\0') + Sequence(100));
    ASSERT_TRUE(grow->Load("hundred.bin", 500, 3, 0)); // a source offset past the end takes the last byte
    EXPECT_EQ(grow->data[0], 99);

    TestBuffer wrap(6, BUFFER_WRAP);
    ASSERT_TRUE(wrap->Load("hundred.bin", 10, 9, 4)); // 10..18 into 4, 5, 0, 1, 2, 3, 4, 5, 0
    EXPECT_EQ(wrap.Bytes(), std::string("\x12\x0D\x0E\x0F\x10\x11", 6));
    EXPECT_EQ(wrap->usedSize, 6);

    TestBuffer none(0, BUFFER_FIXED);
    EXPECT_TRUE(none->Load("hundred.bin", 0, -1, 0));
    EXPECT_EQ(none->size, 0);
}

TEST(BufferLoad, SaveAreaFirstThenBundleAndNeverTheNetwork) {
    FileAreaTree tree;
    tree.Write("game/both.bin", "bundle");
    tree.Write("data/Game/both.bin", "saved!");
    tree.Write("game/shipped.bin", "ship");
    tree.Write("data/Game/empty.bin", "");
    TestBuffer b(8, BUFFER_FIXED);
    ASSERT_TRUE(b->Load("both.bin", 0, -1, 0));
    EXPECT_EQ(b.Bytes().substr(0, 6), "saved!");
    ASSERT_TRUE(b->Load("shipped.bin", 0, -1, 4));
    EXPECT_EQ(b.Bytes(), "saveship");
    EXPECT_TRUE(b->Load("empty.bin", 0, -1, 0));
    EXPECT_FALSE(b->Load("missing.bin", 0, -1, 0));
    EXPECT_FALSE(b->Load("http://example.com/both.bin", 0, -1, 0));
    EXPECT_FALSE(b->Load("https://example.com/both.bin", 0, -1, 0));
    EXPECT_EQ(b.Bytes(), "saveship");
}

TEST(BufferCopy, RangesBetweenKinds) {
    TestBuffer wrap(8, BUFFER_WRAP);
    wrap.SetBytes(Sequence(8));
    TestBuffer fixed(8, BUFFER_FIXED);
    wrap->CopyTo(6, 4, fixed.buffer, 0); // runs on from the source's start
    EXPECT_EQ(fixed.Bytes().substr(0, 4), std::string("\x06\x07\x00\x01", 4));
    EXPECT_EQ(fixed->usedSize, 4);

    TestBuffer grow(2, BUFFER_GROW);
    fixed->CopyTo(2, -1, grow.buffer, 3); // from 2 to the end of the source: 6 bytes
    EXPECT_EQ(grow->size, 9);
    EXPECT_EQ(grow.Bytes(), std::string("\0\0\0\x00\x01\0\0\0\0", 9));

    TestBuffer into(5, BUFFER_WRAP);
    fixed->CopyTo(0, 4, into.buffer, 13); // 13 mod 5 = 3: 3, 4, 0, 1
    EXPECT_EQ(into.Bytes(), std::string("\x00\x01\0\x06\x07", 5));
    EXPECT_EQ(into->usedSize, 5);

    TestBuffer small(3, BUFFER_FIXED);
    wrap->CopyTo(-4, 100, small.buffer, 1); // a wrap source takes -4 as 4; cut to the 2 bytes that fit
    EXPECT_EQ(small.Bytes(), std::string("\0\x04\x05", 3));
    small->CopyTo(0, 3, fixed.buffer, 8); // a destination start at the end copies nothing
    EXPECT_EQ(fixed->usedSize, 4);

    // A grow buffer copying into itself never grows (its own bytes are the source): the copy is cut.
    TestBuffer self(4, BUFFER_GROW);
    self.SetBytes("abcd");
    self->CopyTo(0, 4, self.buffer, 2);
    EXPECT_EQ(self->size, 4);
    EXPECT_EQ(self.Bytes(), "abab");

    // A wrap source can run round more than once.
    TestBuffer twice(3, BUFFER_WRAP);
    twice.SetBytes("abc");
    TestBuffer target(8, BUFFER_FIXED);
    twice->CopyTo(1, 7, target.buffer, 0);
    EXPECT_EQ(target.Bytes(), std::string("bcabcab\0", 8));
}

TEST(BufferCopy, MemoryCopiesAnswerTheDestinationOffsetAfter) {
    const std::string source = "ABCDEFGHIJ";
    const auto* bytes = reinterpret_cast<const uint8_t*>(source.data());
    TestBuffer b(6, BUFFER_FIXED);
    EXPECT_EQ(CopyMemoryToBuffer(b.buffer, bytes, 10, 2, 3, 1, false, false, false), 4);
    EXPECT_EQ(b.Bytes(), std::string("\0CDE\0\0", 6));
    EXPECT_EQ(CopyMemoryToBuffer(b.buffer, bytes, 10, 0, -1, 4, false, false, false), 6); // cut to 2 bytes
    EXPECT_EQ(b.Bytes(), std::string("\0CDEAB", 6));
    EXPECT_EQ(CopyMemoryToBuffer(b.buffer, bytes, 10, 0, 2, 6, false, false, false), -1);
    EXPECT_EQ(CopyMemoryToBuffer(b.buffer, bytes, 0, 0, 2, 0, false, false, false), -1);
    EXPECT_EQ(CopyMemoryToBuffer(b.buffer, nullptr, 10, 0, 2, 0, false, false, false), -1);
    EXPECT_EQ(CopyMemoryToBuffer(nullptr, bytes, 10, 0, 2, 0, false, false, false), -1);
    EXPECT_EQ(CopyMemoryToBuffer(b.buffer, bytes, 10, 8, 4, 5, false, true, true), 3); // I J A B at 5, 0, 1, 2
    EXPECT_EQ(b.Bytes(), std::string("JABEAI", 6));

    // Growth is asked for by the caller and happens only for grow buffers.
    TestBuffer g(0, BUFFER_GROW);
    EXPECT_EQ(CopyMemoryToBuffer(g.buffer, bytes, 10, 0, 4, 2, false, false, false), -1);
    EXPECT_EQ(CopyMemoryToBuffer(g.buffer, bytes, 10, 0, 4, 2, true, false, false), 6);
    EXPECT_EQ(g->size, 6);
    EXPECT_EQ(g->usedSize, 6);

    uint8_t block[4] = {};
    EXPECT_EQ(CopyMemoryWrapped(block, 4, bytes, 10, 0, 6, 2, true, false), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), "CDEF");
    EXPECT_EQ(CopyMemoryWrapped(block, 4, bytes, 10, 9, 3, 0, false, false), 1); // the source is cut: J
    EXPECT_EQ(block[0], 'J');
    EXPECT_EQ(CopyMemoryWrapped(block, 0, bytes, 10, 0, 3, 0, true, false), -1);
}

TEST(BufferFill, ElementsAtAlignmentMultiplesWithZeroedGaps) {
    TestBuffer b(10, BUFFER_GROW, 4);
    b.SetBytes(std::string(10, 'x'));
    b->Fill(0, -1, BUFFER_U16, BufferValue_FromInteger(BUFFER_U16, 0xBBAA), 0, true);
    EXPECT_EQ(b.Bytes(), std::string("\xAA\xBB\0\0\xAA\xBB\0\0\xAA\xBB", 10));

    // The first element is written at the offset only when it is a multiple of the alignment.
    TestBuffer o(10, BUFFER_FIXED, 4);
    o.SetBytes(std::string(10, 'x'));
    o->Fill(1, 8, BUFFER_U8, BufferValue_FromInteger(BUFFER_U8, 7), 0, true);
    EXPECT_EQ(o.Bytes(), std::string("x\0\0\0\x07\0\0\0\x07x", 10));
    // Without zeroed gaps the bytes between elements stay; an element that does not fit is left out.
    o->Fill(0, 10, BUFFER_U32, BufferValue_FromInteger(BUFFER_U32, 0x31313131), 0, false);
    EXPECT_EQ(o.Bytes(), "11111111\x07x");

    TestBuffer w(10, BUFFER_WRAP, 4);
    w.SetBytes(std::string(10, 'x'));
    w->Fill(16, 8, BUFFER_U16, BufferValue_FromInteger(BUFFER_U16, 0xAAAA), 0, true); // from 6, across the end
    EXPECT_EQ(w.Bytes(), std::string("\xAA\xAA\0\0xx\0\0\xAA\xAA", 10));

    // Engine fills step by a stride from the offset.
    TestBuffer s(16, BUFFER_FIXED, 8);
    s.SetBytes(std::string(16, 'x'));
    s->Fill(1, 14, BUFFER_U32, BufferValue_FromInteger(BUFFER_U32, 0x04030201), 6, false);
    EXPECT_EQ(s.Bytes(), "x\x01\x02\x03\x04xx\x01\x02\x03\x04xxxxx");
    s->Fill(0, 16, BUFFER_U32, BufferValue_FromInteger(BUFFER_U32, 0x04030201), 2, true); // elements cut to 2
    EXPECT_EQ(s.Bytes(), "\x01\x02\x01\x02\x01\x02\x01\x02\x01\x02\x01\x02\x01\x02\x01\x02");
}

TEST(BufferFill, EdgesAndTheUsedSize) {
    TestBuffer b(8, BUFFER_FIXED, 2);
    b->Fill(8, -1, BUFFER_U8, BufferValue_FromInteger(BUFFER_U8, 1), 0, true); // offset outside
    b->Fill(-1, -1, BUFFER_U8, BufferValue_FromInteger(BUFFER_U8, 1), 0, true);
    b->Fill(0, -1, 0, BufferValue_FromInteger(BUFFER_U8, 1), 0, true);
    EXPECT_EQ(b->usedSize, 0);
    b->Fill(2, 3, BUFFER_U8, BufferValue_FromInteger(BUFFER_U8, 5), 0, true);
    EXPECT_EQ(b.Bytes(), std::string("\0\0\x05\0\x05\0\0\0", 8));
    EXPECT_EQ(b->usedSize, 5);
    b.SetBytes("abcdefgh");
    b->Fill(0, -1, BUFFER_TEXT, BufferValue_FromText(BUFFER_TEXT, ""), 0, true); // nothing to write: all gap
    EXPECT_EQ(b.Bytes(), std::string(8, '\0'));
    b->Fill(0, -1, BUFFER_STRING, BufferValue_FromText(BUFFER_STRING, "ab"), 0, true);
    EXPECT_EQ(b.Bytes(), std::string("ab\0\0ab\0\0", 8));
    TestBuffer none(0, BUFFER_GROW);
    none->Fill(0, 10, BUFFER_U8, BufferValue_FromInteger(BUFFER_U8, 5), 0, true);
    EXPECT_EQ(none->size, 0);
}

TEST(BufferBase64, EncodesTheUsedRangeAndDecodesIntoPlace) {
    TestBuffer b(600, BUFFER_FIXED);
    std::string bytes = TestBytes(500, 7);
    b.SetBytes(bytes);
    HeldValue v;
    ASSERT_TRUE(b->Base64Encode(v.Get(), 3, -1));
    ScratchDir dir;
    EXPECT_EQ(v.Text(), RunTool("base64 -w0 " + dir.Write("range", bytes.substr(3))));
    ASSERT_TRUE(b->Base64Encode(v.Get(), 600, 10)); // the offset is clamped to the last used byte
    EXPECT_EQ(v.Text(), RunTool("base64 -w0 " + dir.Write("last", bytes.substr(499))));
    TestBuffer empty(4, BUFFER_FIXED);
    ASSERT_TRUE(empty->Base64Encode(v.Get(), 0, -1));
    EXPECT_EQ(v.Text(), "");

    TestBuffer g(0, BUFFER_GROW);
    EXPECT_TRUE(g->Base64Decode("aGVsbG8=ignored", 2, -1));
    EXPECT_EQ(g.Bytes(), std::string("\0\0hello", 7));
    EXPECT_FALSE(g->Base64Decode("=abc", 0, -1));
    EXPECT_FALSE(g->Base64Decode("a", 0, -1));
    TestBuffer w(4, BUFFER_WRAP);
    EXPECT_TRUE(w->Base64Decode("aGVsbG8", 3, -1)); // h e l l o at 3, 0, 1, 2, 3
    EXPECT_EQ(w.Bytes(), "ello");
    TestBuffer f(4, BUFFER_FIXED);
    EXPECT_TRUE(f->Base64Decode("aGVsbG8", 1, 2));
    EXPECT_EQ(f.Bytes(), std::string("\0he\0", 4));
}

} // namespace
