#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rollback/state/state_bytes.h"
#include "script/errors/runtime_error.h"

namespace {

// One of each field a state holds, as a writer lays them down.
std::vector<uint8_t> EveryField() {
    std::vector<uint8_t> bytes;
    StateByteWriter out(bytes);
    out.U8(0xAB);
    out.S16(-2);
    out.U32(0x80000001u);
    out.S32(-7);
    out.U64(0x0102030405060708ull);
    out.F32(1.5f);
    out.F64(-2.25);
    out.String("hi");
    out.String(nullptr);
    const uint8_t raw[3] = {9, 8, 7};
    out.Raw(raw, sizeof raw);
    out.Finish();
    return bytes;
}

// Reads EveryField back; true when every field came back and the reader stayed whole.
bool ReadEveryField(ByteReader& in) {
    bool same = in.U8() == 0xAB;
    same &= in.S16() == -2;
    same &= in.U32() == 0x80000001u;
    same &= in.S32() == -7;
    same &= in.U64() == 0x0102030405060708ull;
    same &= in.F32() == 1.5f;
    same &= in.F64() == -2.25;
    same &= std::string(in.String()) == "hi";
    same &= std::string(in.String()).empty();
    uint8_t raw[3] = {};
    same &= in.Copy(raw, sizeof raw) && raw[0] == 9 && raw[1] == 8 && raw[2] == 7;
    return same && in.Ok();
}

TEST(StateBytes, FieldsAreLittleEndianAndPacked) {
    const std::vector<uint8_t> bytes = EveryField();
    const std::vector<uint8_t> expected = {0xAB, 0xFE, 0xFF, 0x01, 0x00, 0x00, 0x80, 0xF9, 0xFF, 0xFF, 0xFF,
                                           0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0xC0,
                                           0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xC0, 'h',  'i',
                                           0x00, 0x00, 9,    8,    7};
    EXPECT_EQ(bytes, expected);
    ByteReader in(bytes.data(), bytes.size());
    EXPECT_TRUE(ReadEveryField(in));
    EXPECT_EQ(in.Remaining(), 0u);
}

// Every cut of the bytes, from none to all but the last, fails the reader without reading past
// the end (the sanitizers watch the copy each cut reads from).
TEST(StateBytes, EveryCutShortBlobFailsTheReader) {
    const std::vector<uint8_t> bytes = EveryField();
    for (size_t size = 0; size < bytes.size(); ++size) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        ByteReader in(cut.data(), cut.size());
        EXPECT_FALSE(ReadEveryField(in)) << size;
        EXPECT_FALSE(in.Ok()) << size;
        EXPECT_EQ(in.Remaining(), 0u) << size;
        EXPECT_EQ(in.S32(), 0) << "a failed reader answers zero";
    }
}

TEST(StateBytes, ATextWithoutItsZeroFailsTheReader) {
    const char text[] = {'a', 'b'};
    ByteReader in(reinterpret_cast<const uint8_t*>(text), sizeof text);
    EXPECT_STREQ(in.String(), "");
    EXPECT_FALSE(in.Ok());
}

TEST(StateBytes, APatchWritesOverTheWordItNames) {
    std::vector<uint8_t> bytes;
    StateByteWriter out(bytes);
    out.U8(1);
    const size_t at = out.Position();
    out.S32(0);
    out.U8(2);
    out.PatchS32(at, 0x11223344);
    out.Finish();
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0x44, 0x33, 0x22, 0x11, 2}));
}

TEST(StateBytes, ACutShortBlobIsReportedAsARuntimeError) {
    std::string message;
    try {
        StateBytes_ReportCutShort();
    } catch (const CVVTLException& error) {
        message = error.Message();
    }
    EXPECT_EQ(message, "Rollback state ends before its last record");
}

// A session holds a state's size in 32 bits: a state past that is refused with the error that names
// its size and the limit, one at the limit is kept.
TEST(StateBytes, AStateLargerThanASessionKeepsIsARuntimeError) {
    const struct {
        size_t bytes;
        const char* error;
    } cases[] = {
        {kMostStateBytes, ""},
        {kMostStateBytes + 1,
         "Rollback state of 2147483648 bytes is larger than the largest a session keeps, 2147483647 bytes"},
        {size_t{1} << 33, "Rollback state of 8589934592 bytes is larger than the largest a session keeps, 2147483647 bytes"},
    };
    for (const auto& c : cases) {
        std::string message;
        bool kept = false;
        try {
            kept = StateBytes_CheckSize(c.bytes);
        } catch (const CVVTLException& error) {
            message = error.Message();
        }
        EXPECT_EQ(message, c.error) << c.bytes;
        EXPECT_EQ(kept, message.empty()) << c.bytes;
    }
}

} // namespace
