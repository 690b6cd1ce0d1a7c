#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/containers/byte_reader.h"
#include "foundation/containers/byte_writer.h"

namespace {

// One kind of read: its width, and whether what it answered is the zero (empty) answer.
struct ReadKind {
    const char* name;
    size_t width;
    std::function<bool(ByteReader&)> readsZero;
};

const std::vector<ReadKind>& Kinds() {
    static const std::vector<ReadKind> kinds = {
        {"U8", 1, [](ByteReader& r) { return r.U8() == 0; }},
        {"S8", 1, [](ByteReader& r) { return r.S8() == 0; }},
        {"U16", 2, [](ByteReader& r) { return r.U16() == 0; }},
        {"S16", 2, [](ByteReader& r) { return r.S16() == 0; }},
        {"U32", 4, [](ByteReader& r) { return r.U32() == 0; }},
        {"S32", 4, [](ByteReader& r) { return r.S32() == 0; }},
        {"U64", 8, [](ByteReader& r) { return r.U64() == 0; }},
        {"S64", 8, [](ByteReader& r) { return r.S64() == 0; }},
        {"F32", 4, [](ByteReader& r) { return r.F32() == 0.0f; }},
        {"F64", 8, [](ByteReader& r) { return r.F64() == 0.0; }},
        {"Block(5)", 5, [](ByteReader& r) { return r.Block(5) == nullptr; }},
        {"Copy(5)", 5,
         [](ByteReader& r) {
             uint8_t out[5] = {7, 7, 7, 7, 7};
             const bool copied = r.Copy(out, 5);
             return !copied && out[0] == 7 && out[4] == 7; // untouched
         }},
        // A four-letter text and its zero; cut short, the zero is what is missing.
        {"String", 5, [](ByteReader& r) { return std::string(r.String()).empty(); }},
    };
    return kinds;
}

// Bytes of 0xFF (so no zero answer comes from the data), and a text "abcd" at `at` when asked.
std::vector<uint8_t> Filled(size_t size, bool text, size_t at) {
    std::vector<uint8_t> bytes(size, 0xFF);
    if (text) {
        std::memcpy(bytes.data() + at, "abcd", std::min<size_t>(4, size - at));
        if (at + 4 < size) bytes[at + 4] = 0;
    }
    return bytes;
}

TEST(ByteReader, AReadPastTheEndFailsAnswersZeroAndTheReaderStaysFailed) {
    constexpr size_t kLead = 3; // a U16 and a U8 read whole first
    for (const ReadKind& kind : Kinds()) {
        const bool text = std::string(kind.name) == "String";
        for (const size_t left : {size_t{0}, kind.width - 1}) {
            SCOPED_TRACE(std::string(kind.name) + " with " + std::to_string(left) + " bytes left");
            const std::vector<uint8_t> bytes = Filled(kLead + left, text, kLead);
            ByteReader reader(bytes.data(), bytes.size());
            EXPECT_EQ(reader.U16(), 0xFFFFu);
            EXPECT_EQ(reader.U8(), 0xFFu);
            ASSERT_TRUE(reader.Ok());
            EXPECT_TRUE(kind.readsZero(reader));
            EXPECT_FALSE(reader.Ok());
            EXPECT_EQ(reader.Remaining(), 0u);
            // Every later read fails too, even one that the bytes left would have held.
            EXPECT_EQ(reader.U8(), 0u);
            EXPECT_EQ(reader.Block(0), nullptr);
            EXPECT_FALSE(reader.Ok());
        }
        // The same read with exactly enough bytes succeeds and ends the block.
        const std::vector<uint8_t> whole = Filled(kind.width, text, 0);
        ByteReader reader(whole.data(), whole.size());
        SCOPED_TRACE(std::string(kind.name) + " whole");
        EXPECT_FALSE(kind.readsZero(reader));
        EXPECT_TRUE(reader.Ok());
        EXPECT_EQ(reader.Remaining(), 0u);
    }
}

TEST(ByteReader, ReadsBackWhatTheWriterWroteLittleEndian) {
    std::vector<uint8_t> bytes;
    {
        ByteWriter out(bytes);
        out.U8(0x81);
        out.S16(-2);
        out.U32(0x04030201u);
        out.S32(-70000);
        out.U64(0x0807060504030201ull);
        out.S64(-5);
        out.F32(1.5f);
        out.F64(-0.25);
        out.String("hi");
        out.String(nullptr);
        out.Bytes("xyz", 3);
        out.Zeros(2);
    }
    ASSERT_EQ(bytes.size(), 1u + 2 + 4 + 4 + 8 + 8 + 4 + 8 + 3 + 1 + 3 + 2);
    EXPECT_EQ(bytes[3], 0x01) << "the low byte first";
    EXPECT_EQ(bytes[6], 0x04);

    ByteReader in(bytes.data(), bytes.size());
    EXPECT_EQ(in.U8(), 0x81u);
    EXPECT_EQ(in.S16(), -2);
    EXPECT_EQ(in.U32(), 0x04030201u);
    EXPECT_EQ(in.S32(), -70000);
    EXPECT_EQ(in.U64(), 0x0807060504030201ull);
    EXPECT_EQ(in.S64(), -5);
    EXPECT_EQ(in.F32(), 1.5f);
    EXPECT_EQ(in.F64(), -0.25);
    EXPECT_STREQ(in.String(), "hi");
    EXPECT_STREQ(in.String(), "");
    const uint8_t* block = in.Block(3);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "xyz", 3), 0);
    EXPECT_EQ(in.U16(), 0u);
    EXPECT_TRUE(in.Ok());
    EXPECT_EQ(in.Remaining(), 0u);
}

// A look ahead reads again from where it began; once the reader has failed, no rewind takes it
// back from the end, so the reads after the failure still answer zero.
TEST(ByteReader, ARewindReadsAgainButNeverRevivesAFailedReader) {
    const uint8_t bytes[] = {1, 0, 0, 0, 2, 0};
    ByteReader reader(bytes, sizeof bytes);
    const size_t start = reader.Position();
    EXPECT_EQ(reader.Peek()[0], 1);
    EXPECT_EQ(reader.U32(), 1u);
    reader.Rewind(start);
    EXPECT_EQ(reader.U32(), 1u) << "the same field again";
    reader.Rewind(reader.Position() + 1); // forward is no rewind
    EXPECT_EQ(reader.U16(), 2u);
    EXPECT_TRUE(reader.Ok());

    EXPECT_EQ(reader.U8(), 0u); // past the end
    EXPECT_FALSE(reader.Ok());
    reader.Rewind(start);
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_EQ(reader.U32(), 0u);
    EXPECT_FALSE(reader.Ok());
}

TEST(ByteWriter, AFullBlockFailsTheWriterAndStoresNothingMore) {
    uint8_t block[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    ByteWriter out(block, 5);
    out.U32(0x11223344u);
    EXPECT_TRUE(out.Ok());
    out.Zeros(2); // one byte short
    EXPECT_FALSE(out.Ok());
    out.U8(0x77); // would have fit before the failure
    out.Bytes("x", 1);
    EXPECT_EQ(out.Position(), 4u);
    EXPECT_EQ(block[4], 0xEE);
    EXPECT_EQ(block[5], 0xEE);
    out.PatchU32(0, 0xA1B2C3D4u);
    EXPECT_EQ(block[0], 0xD4) << "a patch over bytes written still lands";
}

// A vector's writes pass through the writer's stage: the bytes reach the vector in order, after
// the bytes it held, whatever the sizes, and a patch lands wherever its word lies, in the vector,
// in the stage or across the two.
TEST(ByteWriter, AVectorGetsEveryByteAfterItsOwnAndPatchesLandAnywhere) {
    std::vector<uint8_t> expected = {9, 9};
    std::vector<uint8_t> bytes = expected;
    const std::string large(3000, 'L');
    {
        ByteWriter out(bytes);
        out.U8(1);
        expected.push_back(1);
        const auto patch = [&](size_t at) {
            out.PatchU32(at, 0xA1B2C3D4u);
            expected[at] = 0xD4, expected[at + 1] = 0xC3, expected[at + 2] = 0xB2, expected[at + 3] = 0xA1;
        };
        for (uint32_t i = 0; i < 300; ++i) {
            out.U32(i);
            for (int b = 0; b < 4; ++b) expected.push_back(static_cast<uint8_t>(i >> (8 * b)));
            // The stage first reached the vector before this word: 511 bytes were there.
            if (i == 127) patch(509);
        }
        out.Bytes(large.data(), large.size());
        expected.insert(expected.end(), large.begin(), large.end());
        out.String("end");
        expected.insert(expected.end(), {'e', 'n', 'd', 0});
        EXPECT_EQ(out.Position(), expected.size());
        patch(3);                   // in the vector
        patch(expected.size() - 4); // in the stage
    }
    EXPECT_EQ(bytes, expected);
}

} // namespace
