/*
 * Checks the Base64 encoder and decoder against published vectors, hand-made malformed texts and
 * the coreutils base64 tool. The Encode and Decode helpers carry checks of their own on the room
 * used and the length stated, so a test that calls them also tests those sizes. The tests of a
 * limited room call the decoder directly on a buffer filled with '#', where an untouched byte
 * still shows.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "foundation/text/base64.h"
#include "support/external_tools.h"

namespace {

std::string Encode(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus the terminator: 4 bytes need 4 *
    // 2 + 1 = 9.
    std::vector<char> out(4 * ((bytes.size() + 2) / 3) + 1, '#');
    Base64_Encode(bytes.data(), bytes.size(), out.data());
    EXPECT_EQ(std::strlen(out.data()), out.size() - 1) << "exactly the stated room is used";
    return out.data();
}

std::string Decode(const std::string& text) {
    int64_t length = Base64_DecodedLength(text.c_str());
    // The 8 spare bytes let a decoder that produces more than the stated length report it, instead
    // of being cut off by the room.
    std::vector<char> out(static_cast<size_t>(length) + 8, '#');
    int64_t written = Base64_Decode(text.c_str(), static_cast<int64_t>(out.size()), out.data(), false);
    EXPECT_EQ(written, length) << "the stated length is what really decodes: " << text;
    // Built with a length because decoded bytes may include zeros.
    return std::string(out.data(), static_cast<size_t>(written));
}

// RFC 4648 section 10.
TEST(Base64, Rfc4648Vectors) {
    const char* vectors[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                                {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (auto& v : vectors) {
        SCOPED_TRACE(v[0]);
        EXPECT_EQ(Encode(v[0]), v[1]);
        EXPECT_EQ(Decode(v[1]), v[0]);
    }
}

// The decoded length agrees with the decoder on every form: with and without padding, with a
// character outside the alphabet, and with a final group too short to give a byte.
TEST(Base64, DecodedLengthAgreesWithDecode) {
    struct Case {
        const char* text;
        // A final group of 2 characters gives 1 byte, 3 give 2, and 1 gives none, since 6 bits do
        // not fill a byte: "YWJjZGU" gives 3 + 2 = 5. Decoding ends at the first '=' or character
        // outside the alphabet, so "YW=Jj" gives the 1 byte of "YW".
        int64_t length;
    } cases[] = {{"YWJj", 3},   {"YQ==", 1},        {"YQ", 1},      {"", 0},         {"Y", 0},
                 {"YWJjY", 3},  {"YWJj\nZGVm", 3},  {"YW=Jj", 1},   {"====", 0},     {"YWJjZGVm====", 6},
                 {"Y!WJj", 0},  {"YWJjZA", 4},      {"YWJjZGU", 5}, {"YWJj ZGVm", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Base64_DecodedLength(c.text), c.length);
        Decode(c.text); // checks the decoder writes exactly that many
    }
}

TEST(Base64, DecodeStopsAndNeverWritesPastTheRoom) {
    char out[8];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Base64_Decode("YWJj", 3, out, false), 3);
    EXPECT_EQ(std::string(out, 4), "abc#");

    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Base64_Decode("YWJj", 4, out, true), 3);
    EXPECT_EQ(std::string(out, 5), std::string("abc\0#", 5));

    std::memset(out, '#', sizeof out);
    // The terminator takes its place out of the room, so 3 bytes hold two characters and the null;
    // the returned count leaves the null out.
    EXPECT_EQ(Base64_Decode("YWJj", 3, out, true), 2);
    EXPECT_EQ(std::string(out, 4), std::string("ab\0#", 4));

    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Base64_Decode("YWJj", 0, out, true), 0) << "no room even for the terminator";
    EXPECT_EQ(out[0], '#');

    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Base64_Decode("YWJj\nZGVm", 8, out, false), 3) << "a line break ends the input";
    EXPECT_EQ(std::string(out, 4), "abc#");
}

// Random data of every length up to 70 bytes plus a large block, against coreutils base64 in
// both directions.
TEST(Base64, AgreesWithCoreutils) {
    ScratchDir dir;
    std::string expectedAll, ours;
    for (size_t n = 0; n <= 70; ++n) {
        std::string bytes = TestBytes(n, static_cast<uint32_t>(n));
        std::string file = dir.Write("in" + std::to_string(n), bytes);
        // -w0 turns off line wrapping, so the reference is one unbroken line like the encoder's.
        std::string reference = RunTool("base64 -w0 " + file);
        std::string encoded = Encode(bytes);
        EXPECT_EQ(encoded, reference) << n << " bytes";
        EXPECT_EQ(Decode(encoded), bytes);
    }
    std::string big = TestBytes(200000, 9);
    std::string encoded = Encode(big);
    dir.Write("big.b64", encoded);
    std::string decoded = RunTool("base64 -d " + dir.Path() + "/big.b64");
    // A plain == keeps a failure from printing two strings of 200000 bytes.
    EXPECT_TRUE(decoded == big) << "coreutils decodes what we encode";
    EXPECT_TRUE(Decode(RunTool("base64 -w0 " + dir.Write("big", big))) == big);
}

} // namespace
