/*
 * Checks the growable byte stream: typed little-endian values, strings, hex text, seeking and
 * compressed blocks. Reads and writes share one cursor, so a test that writes and then reads back
 * seeks to 0 in between. Size is the length of the block, which growth can push past the last byte
 * written, while the hex text stops at the cursor. Reads past the data give zero, null or a short
 * count instead of failing. Compressed blocks are a 4-byte length followed by zlib data, and are
 * checked in both directions against Python.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "foundation/files/byte_stream.h"
#include "support/external_tools.h"
#include "support/taken_text.h"

namespace {

std::string Hex(const CStream& stream) { return TakeText(stream.ToHex()); }

// The whole block whatever the cursor says, including zero bytes that growth added behind the
// written data.
std::string Bytes(const CStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(stream.Size()));
}

TEST(ByteStream, TypedWritesGrowAndRenderAsHex) {
    CStream stream(0);
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(Hex(stream), "<null>");
    stream.WriteInteger(1);
    EXPECT_EQ(stream.Size(), 4);
    EXPECT_EQ(stream.Position(), 4);
    // The write needs 4 + 8 = 12 bytes, more than twice 4. The 64-bit write below needs 20, less
    // than twice 12, so the size becomes 24 and four spare bytes follow the cursor.
    stream.WriteReal(1.0);
    EXPECT_EQ(stream.Size(), 12) << "the larger of twice the size and what the write needs";
    EXPECT_EQ(Hex(stream), "01000000" "00000000" "0000F03F");
    stream.WriteInt64(-2);
    EXPECT_EQ(stream.Size(), 24);
    EXPECT_EQ(stream.Position(), 20);
    EXPECT_EQ(Hex(stream), "01000000" "000000000000F03F" "FEFFFFFFFFFFFFFF");

    stream.Seek(0, 0);
    EXPECT_EQ(stream.ReadInteger(), 1);
    EXPECT_EQ(stream.ReadReal(), 1.0);
    EXPECT_EQ(stream.ReadInt64(), -2);
    EXPECT_EQ(stream.ReadInteger(), 0) << "the zero bytes that growth added";
    EXPECT_EQ(stream.Position(), 24);
    EXPECT_EQ(stream.ReadInteger(), 0);
    EXPECT_EQ(stream.Position(), 24) << "at the end nothing moves";
}

TEST(ByteStream, HexOfAnUnwrittenStreamIsNull) {
    CStream stream(32);
    EXPECT_EQ(stream.Size(), 32);
    EXPECT_EQ(Hex(stream), "<null>") << "position 0 even though the size is larger";
}

TEST(ByteStream, FromHex) {
    CStream stream(0);
    // The pair "x1" is not hexadecimal and gives no byte, which leaves 0A and FF.
    stream.FromHex("0aFFx1");
    EXPECT_EQ(stream.Size(), 2);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(Bytes(stream), "\x0A\xFF");
    stream.FromHex("ABC");
    EXPECT_EQ(Bytes(stream), "\xAB") << "an odd last character is ignored";
    stream.FromHex("");
    EXPECT_EQ(Bytes(stream), "\xAB") << "an empty text changes nothing";
    // Unlike the empty text, a text without a valid pair does replace the content, with nothing.
    stream.FromHex("zz");
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.ReadInteger(), 0);
    stream.FromHex("2A000000");
    EXPECT_EQ(stream.ReadInteger(), 42);
}

TEST(ByteStream, Strings) {
    CStream stream(0);
    stream.WriteString(nullptr);
    stream.WriteString("");
    stream.WriteString("h\xC3\xA9llo");
    // Each string is a 4-byte length and its bytes without a terminator. The length counts bytes,
    // not characters: the accented letter takes two, so five letters give 6.
    EXPECT_EQ(Hex(stream), "00000000" "00000000" "06000000" "68C3A96C6C6F");
    stream.Seek(0, 0);
    // Null and the empty text are both stored as length 0, so neither can be told from the other
    // when read back: both return null.
    EXPECT_EQ(stream.ReadString(), nullptr);
    EXPECT_EQ(stream.ReadString(), nullptr);
    EXPECT_EQ(TakeText(stream.ReadString()), "h\xC3\xA9llo");
    EXPECT_EQ(stream.Position(), 18);
}

// Reads never leave the block, whatever the cursor or the data claim.
TEST(ByteStream, ReadsAreBoundedByWhatRemains) {
    CStream stream(0);
    stream.FromHex("0102");
    // The missing high bytes count as zero: 01 02 read in little-endian order is 0x0201.
    EXPECT_EQ(stream.ReadInteger(), 0x0201) << "a short value reads the bytes that are there";
    EXPECT_EQ(stream.Position(), 2);
    stream.FromHex("010203");
    EXPECT_EQ(stream.ReadInt64(), 0x030201);
    EXPECT_EQ(stream.Position(), 3);

    // A length that claims more than the stream holds gives only what is there.
    stream.FromHex("FFFFFF7F" "414243");
    // The length claims 0x7FFFFFFF bytes, but three remain, so the cursor stops at 4 + 3 = 7.
    EXPECT_EQ(TakeText(stream.ReadString()), "ABC");
    EXPECT_EQ(stream.Position(), 7);
    // A negative length is damage: no text and no allocation of that size.
    stream.FromHex("FEFFFFFF" "414243");
    EXPECT_EQ(stream.ReadString(), nullptr);
    // Fewer than 4 bytes of length: they form its low bytes and the cursor goes to the end.
    stream.FromHex("02");
    EXPECT_EQ(TakeText(stream.ReadString()), "") << "a length of 2 with no bytes left: an empty text";
    EXPECT_EQ(stream.Position(), 1);

    char out[8] = {};
    stream.FromHex("11223344");
    EXPECT_EQ(stream.ReadBytes(out, 8), 4);
    EXPECT_EQ(stream.ReadBytes(out, 8), 0);
    EXPECT_EQ(stream.ReadBytes(nullptr, 8), 0);

    // A cursor moved before the start or past the end reads nothing and writes nothing.
    stream.Seek(-3, 0);
    EXPECT_EQ(stream.Position(), -3) << "seeks do not clamp";
    EXPECT_EQ(stream.ReadInteger(), 0);
    EXPECT_EQ(stream.ReadBytes(out, 4), 0);
    EXPECT_EQ(stream.ReadString(), nullptr);
    EXPECT_EQ(stream.WriteBytes("ab", 2), 0);
    stream.WriteInteger(5);
    // The block still holds its four bytes: neither write at the negative position changed it or
    // made it grow.
    EXPECT_EQ(Bytes(stream), "\x11\x22\x33\x44");
    stream.Seek(100, 0);
    EXPECT_EQ(stream.ReadReal(), 0.0);
    EXPECT_EQ(stream.Position(), 100);
    EXPECT_EQ(Hex(stream), "11223344") << "only bytes inside the block are shown";
}

TEST(ByteStream, SeekOrigins) {
    CStream stream(0);
    stream.WriteBytes("abcdef", 6);
    EXPECT_EQ(stream.Seek(2, 0), 2);
    EXPECT_EQ(stream.Seek(1, 1), 3);
    EXPECT_EQ(stream.Seek(-1, 2), 5);
    EXPECT_EQ(stream.Seek(0, 7), 5) << "an unknown origin leaves the position";
    stream.Seek(8, 0);
    stream.WriteBytes("Z", 1);
    // The write at 8 needs 9 bytes and twice the old size is 12, so the block grows to 12.
    EXPECT_EQ(stream.Size(), 12);
    // The explicit count of 9 is needed because the text holds zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Data()), 9), std::string("abcdef\0\0Z", 9))
        << "a gap left by a seek reads as zero";
    EXPECT_EQ(stream.WriteBytes("x", 0), 0);
    EXPECT_EQ(stream.WriteBytes(nullptr, 3), 0);
}

// Our compressed blocks inflate with Python's zlib, and Python's deflate output inflates with ours.
TEST(ByteStream, CompressedBlocksRoundTripWithPythonZlib) {
    ScratchDir dir;
    // Bytes from the generator, then a long run that compresses well, then a short tail: 100,005
    // bytes in all.
    std::string payload = TestBytes(30000, 3) + std::string(70000, 'k') + TestBytes(5, 8);
    CStream source(0);
    source.WriteBytes(payload.data(), static_cast<int64_t>(payload.size()));
    ASSERT_EQ(source.Size(), static_cast<int64_t>(payload.size()));
    CStream block(0);
    block.WriteInteger(77); // something before the block
    source.WriteCompressed(&block);
    EXPECT_EQ(source.Position(), static_cast<int64_t>(payload.size())) << "the position is kept";
    // The end of the block is the cursor, since the size may include spare bytes from growth.
    int64_t written = block.Position();

    std::string file = dir.Write("block", std::string(reinterpret_cast<const char*>(block.Data()), written));
    // The script skips the 77, reads the length at bytes 4 to 7 and asserts that the zlib data
    // ends exactly where the file does.
    std::string inflated = RunTool(std::string(kPython) +
                                   " -c \"import sys, zlib, struct; d=open(sys.argv[1],'rb').read();"
                                   " n=struct.unpack('<i', d[4:8])[0]; assert 8+n == len(d);"
                                   " sys.stdout.buffer.write(zlib.decompress(d[8:8+n]))\" " + file);
    EXPECT_TRUE(inflated == payload) << "Python inflates our block";

    block.Seek(0, 0);
    EXPECT_EQ(block.ReadInteger(), 77);
    // The caller owns the returned stream, so a unique_ptr holds it.
    std::unique_ptr<CStream> ours(ZDecompressStream(&block));
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(block.Position(), written) << "the source moves past the block";
    EXPECT_EQ(ours->Position(), 0);
    ASSERT_GE(ours->Size(), static_cast<int64_t>(payload.size()));
    EXPECT_TRUE(Bytes(*ours).substr(0, payload.size()) == payload);
    EXPECT_EQ(Bytes(*ours).find_first_not_of('\0', payload.size()), std::string::npos)
        << "past the inflated bytes the block is zero";

    // Python's deflate, with a length of n and with 0 (the data runs to the end of the stream).
    dir.Write("payload", payload);
    std::string deflated = RunTool(std::string(kPython) + " -c \"import sys, zlib; sys.stdout.buffer.write("
                                   "zlib.compress(open(sys.argv[1],'rb').read(), 9))\" " + dir.Path() + "/payload");
    CStream fromPython(0);
    fromPython.WriteInteger(static_cast<int32_t>(deflated.size()));
    fromPython.WriteBytes(deflated.data(), static_cast<int64_t>(deflated.size()));
    fromPython.Seek(0, 0);
    std::unique_ptr<CStream> result(ZDecompressStream(&fromPython));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(Bytes(*result).substr(0, payload.size()) == payload);

    // A length of 0 (here: read at the end of the stream) takes the whole stream from byte 0.
    CStream whole(0);
    // There is no seek after this write, so the cursor is at the end, where the length reads as 0.
    whole.WriteBytes(deflated.data(), static_cast<int64_t>(deflated.size()));
    std::unique_ptr<CStream> all(ZDecompressStream(&whole));
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(Bytes(*all).substr(0, payload.size()) == payload);
    EXPECT_EQ(whole.Position(), whole.Size());
}

TEST(ByteStream, DamagedOrShortZlibDataFails) {
    CStream good(0);
    good.WriteBytes("some text to squeeze, some text to squeeze", 42);
    CStream block(0);
    good.WriteCompressed(&block);
    std::string bytes(reinterpret_cast<const char*>(block.Data()), static_cast<size_t>(block.Position()));

    // Cut short: the length claims more than the stream holds, and the zlib stream never ends.
    CStream cut(0);
    // Four bytes of length and the first ten of the zlib data.
    cut.WriteBytes(bytes.data(), 14);
    cut.Seek(0, 0);
    EXPECT_EQ(ZDecompressStream(&cut), nullptr);
    EXPECT_EQ(cut.Position(), 14);

    CStream damaged(0);
    std::string broken = bytes;
    // Byte 4 is the first after the length. Its low four bits name the compression method, which
    // must be 8 for deflate, so a zero is refused.
    broken[4] = 0x00; // the zlib header
    damaged.WriteBytes(broken.data(), static_cast<int64_t>(broken.size()));
    damaged.Seek(0, 0);
    EXPECT_EQ(ZDecompressStream(&damaged), nullptr);

    CStream negative(0);
    negative.WriteInteger(-5);
    // The true length is left out, so the zlib data is intact and the negative length alone makes
    // the call fail.
    negative.WriteBytes(bytes.data() + 4, static_cast<int64_t>(bytes.size()) - 4);
    negative.Seek(0, 0);
    EXPECT_EQ(ZDecompressStream(&negative), nullptr);
}

} // namespace
