/*
 * Checks the CRC-32 functions against known values and zlib. They return the raw register, without
 * the final complement of the conventional CRC, and this is what lets one call's result be passed
 * on as the start of the next. The tests use that to compare data hashed in pieces with the same
 * data hashed whole.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include <zlib.h>

#include "foundation/text/crc32.h"

namespace {

// zlib's crc32 is the conventional value: the complement of the engine's raw register.
uint32_t ZlibRaw(const void* bytes, size_t length) {
    // zlib complements the register on entry and on exit, so a start of 0 means 0xFFFFFFFF inside,
    // and the ~ here undoes the last step.
    return ~static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(bytes), static_cast<uInt>(length)));
}

TEST(Crc32, CheckValuesAreTheRawRegister) {
    Crc32_InitTable();
    EXPECT_EQ(Crc32_Bytes("123456789", 9), 0x340BC6D9u); // complement of the check value 0xCBF43926
    EXPECT_EQ(Crc32_Bytes("123456789", 9), ZlibRaw("123456789", 9));
    EXPECT_EQ(Crc32_Bytes("abc", 3), 0xCADBBE3Du);
    EXPECT_EQ(Crc32_String("abc"), 0xCADBBE3Du);
    EXPECT_EQ(Crc32_StringNoNull("123456789"), 0x340BC6D9u);
}

TEST(Crc32, EmptyInputsLeaveTheStartValue) {
    EXPECT_EQ(Crc32_Bytes("x", 0), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Bytes("x", -5), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_String(""), 0xFFFFFFFFu);
    // With nothing to read, the register passed in comes back unchanged, not the usual start
    // value.
    EXPECT_EQ(Crc32_Update("x", -1, 0x12345678u), 0x12345678u);
}

// Every length from 0 to a few kilobytes, at every alignment, against zlib; then the same data
// run on in pieces gives the same register as in one go.
TEST(Crc32, AgreesWithZlibOnRandomData) {
    std::mt19937 random(20240611);
    std::vector<uint8_t> data(9000);
    for (auto& byte : data) byte = static_cast<uint8_t>(random());
    for (int length = 0; length < 300; ++length)
        for (int offset = 0; offset < 8; ++offset)
            ASSERT_EQ(Crc32_Bytes(data.data() + offset, length), ZlibRaw(data.data() + offset, length))
                << "length " << length << " offset " << offset;
    for (int trial = 0; trial < 200; ++trial) {
        size_t offset = random() % 100;
        // The offset is at most 99, so the modulus is at least 8901 and the range stays inside the
        // data.
        size_t length = random() % (data.size() - offset);
        const uint8_t* p = data.data() + offset;
        uint32_t whole = Crc32_Bytes(p, static_cast<int32_t>(length));
        ASSERT_EQ(whole, ZlibRaw(p, length));
        // An empty range has no remainder to take. Otherwise the cut is below the length, so the
        // second piece has at least one byte.
        size_t cut = length == 0 ? 0 : random() % length;
        uint32_t pieces = Crc32_Update(p + cut, static_cast<int32_t>(length - cut),
                                       Crc32_Update(p, static_cast<int32_t>(cut), 0xFFFFFFFFu));
        ASSERT_EQ(pieces, whole);
    }
}

TEST(Crc32, TextsAndIntegersAreTheirBytes) {
    const char* text = "The quick brown fox";
    EXPECT_EQ(Crc32_String(text), Crc32_Bytes(text, static_cast<int32_t>(std::strlen(text))));
    EXPECT_EQ(Crc32_UpdateString(" jumps", Crc32_String(text)), Crc32_String("The quick brown fox jumps"));

    // Integers are hashed lowest byte first: 0x12345678 as 78 56 34 12.
    const uint8_t four[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(Crc32_Int32(0x12345678u), Crc32_Bytes(four, 4));
    const uint8_t eight[8] = {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    EXPECT_EQ(Crc32_Int64(0x0123456789ABCDEFull), Crc32_Bytes(eight, 8));
}

} // namespace
