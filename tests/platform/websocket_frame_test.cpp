/*
 * Checks the WebSocket handshake value and the building, reading and masking of frames. Expected
 * bytes come from the examples of RFC 6455, from Python's own SHA-1 and base64, or from a
 * byte-by-byte calculation in the test. Frames that are built are also read back through the
 * header parser, and masked payloads are unmasked with the key found in the header. Lengths are
 * chosen around the points where the header changes size.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/websocket/websocket_frame.h"
#include "support/external_tools.h"

namespace {

// Takes ints so that hex values and character literals can stand in one list; each is cut to its
// low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int value : values) bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The extra byte is for the terminating zero, which the conversion to std::string relies on.
std::string Accept(const std::string& key) {
    char accept[WEBSOCKET_ACCEPT_SIZE + 1];
    EXPECT_TRUE(WebSocket_AcceptValue(key.data(), key.size(), accept)) << key;
    return accept;
}

// The key of RFC 6455 section 1.3, and other keys against Python's SHA-1 and base64.
TEST(WebSocketFrame, TheAcceptValueOfAKey) {
    EXPECT_EQ(Accept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // The key is hashed as the text it is and not decoded first, so one that is not base64 has an
    // accept value too.
    for (const std::string key : {"", "x3JJHMbDL1EzLkh9GBhXDw==", "AQIDBAUGBwgJCgsMDQ4PEA==", "not base64 at all"}) {
        // The key reaches Python as a single-quoted shell argument, so a key added here must not
        // contain a single quote. The empty `end` keeps a newline out of the output that is
        // compared.
        const std::string expected = RunTool(std::string(kPython) +
                                             " -c 'import sys,hashlib,base64; k=sys.argv[1]; "
                                             "print(base64.b64encode(hashlib.sha1((k+\"" + WEBSOCKET_GUID +
                                             "\").encode()).digest()).decode(), end=\"\")' '" + key + "'");
        EXPECT_EQ(Accept(key), expected) << key;
    }
}

// Builds a frame in two calls. The first has no buffer: it returns false and leaves the needed
// size in `capacity`. The second gets a buffer of just that size and must succeed without changing
// it. A null `maskKey` means an unmasked frame.
std::vector<uint8_t> Built(const std::vector<uint8_t>& payload, bool text, const uint8_t* maskKey) {
    size_t capacity = 0;
    EXPECT_FALSE(BuildWebSocketFrame(nullptr, &capacity, payload.data(), payload.size(), maskKey != nullptr, text, maskKey));
    EXPECT_EQ(capacity, WebSocket_HeaderSize(payload.size(), maskKey != nullptr) + payload.size()) << "the size it needs";
    std::vector<uint8_t> frame(capacity);
    EXPECT_TRUE(BuildWebSocketFrame(frame.data(), &capacity, payload.data(), payload.size(), maskKey != nullptr, text, maskKey));
    EXPECT_EQ(capacity, frame.size());
    return frame;
}

// The frames of RFC 6455 section 5.7 as this code writes them, and each header read back.
TEST(WebSocketFrame, TheExamplesOfTheRfcAreWrittenAndReadBack) {
    const uint8_t key[4] = {0x37, 0xfa, 0x21, 0x3d};
    // 0x81 is the FIN bit with the text opcode 1, and 0x05 is the length.
    EXPECT_EQ(Built(Text("Hello"), true, nullptr), Bytes({0x81, 0x05, 0x48, 0x65, 0x6c, 0x6c, 0x6f}));
    // The mask bit turns the length byte into 0x85 and the key follows it. 'H' becomes 0x48 ^ 0x37
    // = 0x7f; the fifth letter starts the key again, 0x6f ^ 0x37 = 0x58.
    EXPECT_EQ(Built(Text("Hello"), true, key), Bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58}));

    std::vector<uint8_t> medium(256, 0xAB);
    std::vector<uint8_t> frame = Built(medium, false, nullptr);
    // A length byte of 0x7E says that a 16-bit length follows, high byte first: 0x01 0x00 is 256.
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 4), Bytes({0x82, 0x7E, 0x01, 0x00}));
    EXPECT_EQ(frame.size(), 4u + 256u);

    std::vector<uint8_t> large(65536, 0x5C);
    frame = Built(large, false, nullptr);
    // 65536 is one more than 16 bits can hold, so 0x7F announces an eight-byte length, making a
    // header of 2 + 8 = 10 bytes.
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 10),
              Bytes({0x82, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 10, frame.end()), large);

    struct ReadCase {
        std::vector<uint8_t> frame;
        bool final;
        uint8_t opcode;
        bool masked;
        uint64_t length;
        // Counts the mask key as well: the masked 256-byte frame has 2 + 2 + 4 = 8.
        size_t headerSize;
        std::string payload; // unmasked
    };
    // The third and fourth cases are one message in two fragments: 0x01 is text without FIN, and
    // 0x80 is the final continuation, which carries no type of its own.
    const ReadCase cases[] = {
        {Bytes({0x81, 0x05, 'H', 'e', 'l', 'l', 'o'}), true, WEBSOCKET_TEXT, false, 5, 2, "Hello"},
        {Bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58}), true, WEBSOCKET_TEXT, true, 5, 6, "Hello"},
        {Bytes({0x01, 0x03, 'H', 'e', 'l'}), false, WEBSOCKET_TEXT, false, 3, 2, "Hel"},
        {Bytes({0x80, 0x02, 'l', 'o'}), true, WEBSOCKET_CONTINUATION, false, 2, 2, "lo"},
        {Bytes({0x89, 0x05, 'H', 'e', 'l', 'l', 'o'}), true, WEBSOCKET_PING, false, 5, 2, "Hello"},
        {Bytes({0x8a, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58}), true, WEBSOCKET_PONG, true, 5, 6, "Hello"},
        {Bytes({0x88, 0x02, 0x03, 0xE8}), true, WEBSOCKET_CLOSE, false, 2, 2, "\x03\xE8"},
        {Built(medium, false, key), true, WEBSOCKET_BINARY, true, 256, 8, std::string(256, '\xAB')},
        {Built(large, true, nullptr), true, WEBSOCKET_TEXT, false, 65536, 10, std::string(65536, '\x5C')},
    };
    for (const ReadCase& c : cases) {
        const std::string name = std::to_string(c.frame[0]) + "/" + std::to_string(c.length);
        WebSocketFrameHeader header{};
        // Every prefix shorter than the header asks for more.
        for (size_t count = 0; count < c.headerSize; ++count) {
            EXPECT_FALSE(WebSocket_ReadFrameHeader(c.frame.data(), count, &header)) << name << " with " << count;
        }
        // Given exactly the header and none of the payload, the parser must already succeed, so a
        // reader can learn the length before the payload has arrived.
        ASSERT_TRUE(WebSocket_ReadFrameHeader(c.frame.data(), c.headerSize, &header)) << name;
        EXPECT_EQ(header.final, c.final) << name;
        EXPECT_EQ(header.reserved, 0) << name;
        EXPECT_EQ(header.opcode, c.opcode) << name;
        EXPECT_EQ(header.masked, c.masked) << name;
        EXPECT_EQ(header.payloadLength, c.length) << name;
        EXPECT_EQ(header.headerSize, c.headerSize) << name;
        std::vector<uint8_t> payload(c.frame.begin() + static_cast<std::ptrdiff_t>(c.headerSize), c.frame.end());
        // Masking is an XOR in place, so applying the same key again restores the payload; it
        // works on a copy because the cases are const.
        if (header.masked) WebSocket_Mask(payload.data(), payload.size(), header.maskKey);
        EXPECT_EQ(std::string(payload.begin(), payload.end()), c.payload) << name;
    }
}

// Lengths at the edges of each form; control frames keep FIN and their opcode; a payload unmasked
// in pieces equals one unmasked whole; the reserved bits are reported.
TEST(WebSocketFrame, LengthFormsOpcodesAndMasking) {
    const struct {
        size_t length;
        // The header size for an unmasked frame; a mask key adds four bytes to each form, as
        // checked at the end of the loop.
        size_t header;
    } edges[] = {{0, 2}, {125, 2}, {126, 4}, {65535, 4}, {65536, 10}};
    for (const auto& edge : edges) {
        std::vector<uint8_t> payload(edge.length, 7);
        std::vector<uint8_t> frame = Built(payload, false, nullptr);
        EXPECT_EQ(frame.size(), edge.header + edge.length) << edge.length;
        WebSocketFrameHeader header{};
        ASSERT_TRUE(WebSocket_ReadFrameHeader(frame.data(), frame.size(), &header)) << edge.length;
        EXPECT_EQ(header.payloadLength, edge.length);
        EXPECT_EQ(WebSocket_HeaderSize(edge.length, true), edge.header + 4);
    }

    uint8_t pong[16];
    // `capacity` goes in as the room available and comes out as the size of the frame, here 2 + 5
    // = 7 of the 16 bytes.
    size_t capacity = sizeof pong;
    const std::vector<uint8_t> ping = Text("ping!");
    ASSERT_TRUE(WebSocket_BuildFrame(pong, &capacity, WEBSOCKET_PONG, true, ping.data(), ping.size(), nullptr));
    EXPECT_EQ(std::vector<uint8_t>(pong, pong + capacity), Bytes({0x8A, 0x05, 'p', 'i', 'n', 'g', '!'}));
    // Three bytes are too few, so the build fails, but it still reports the 7 bytes that are
    // needed.
    capacity = 3;
    EXPECT_FALSE(WebSocket_BuildFrame(pong, &capacity, WEBSOCKET_CLOSE, true, ping.data(), ping.size(), nullptr));
    EXPECT_EQ(capacity, 7u);
    EXPECT_FALSE(BuildWebSocketFrame(pong, &capacity, ping.data(), ping.size(), true, true)) << "a mask needs a key";

    const uint8_t key[4] = {1, 2, 3, 4};
    std::vector<uint8_t> whole = Text("a payload unmasked in three pieces");
    std::vector<uint8_t> pieces = whole;
    WebSocket_Mask(whole.data(), whole.size(), key);
    // The last argument is the number of payload bytes before the piece. The second piece starts
    // at key octet 5 % 4 = 1, the third at 16 % 4 = 0; restarting each piece at octet 0 would
    // garble the second.
    WebSocket_Mask(pieces.data(), 5, key, 0);
    WebSocket_Mask(pieces.data() + 5, 11, key, 5);
    WebSocket_Mask(pieces.data() + 16, pieces.size() - 16, key, 16);
    EXPECT_EQ(pieces, whole);

    WebSocketFrameHeader header{};
    // 0xF2 is 1111 0010 in bits: FIN, the three reserved bits, which read as 7, and opcode 2. The
    // zero after it means no mask and no payload.
    const std::vector<uint8_t> reserved = Bytes({0xF2, 0x00});
    ASSERT_TRUE(WebSocket_ReadFrameHeader(reserved.data(), reserved.size(), &header));
    EXPECT_EQ(header.reserved, 7);
    EXPECT_EQ(header.opcode, WEBSOCKET_BINARY);
    const std::vector<uint8_t> widest = Bytes({0x82, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_TRUE(WebSocket_ReadFrameHeader(widest.data(), widest.size(), &header));
    EXPECT_EQ(header.payloadLength, UINT64_MAX) << "read as it stands; the reader of payloads bounds it";
}

// RFC 6455 section 5.3: octet i is XORed with key octet (i MOD 4), i counted from the payload's
// start. Lengths around the eight-byte steps and their tails, payloads starting at any alignment,
// and pieces that start at any offset into the key.
TEST(WebSocketFrame, MaskingFollowsTheKeyAtEveryLengthOffsetAndAlignment) {
    const uint8_t key[4] = {0x37, 0xFA, 0x21, 0x3D};
    // Lengths just below, at and above multiples of eight reach both the whole steps and the
    // leftover bytes.
    for (size_t length : {0, 1, 3, 7, 8, 9, 15, 16, 17, 63, 1024, 1031}) {
        for (uint64_t offset : {0, 1, 2, 3, 6, 13}) {
            for (size_t alignment : {0, 1, 5}) {
                // The payload starts `alignment` bytes into the storage, so the pointer handed
                // over is not always on an eight-byte boundary.
                std::vector<uint8_t> storage(alignment + length);
                for (size_t i = 0; i < length; ++i) storage[alignment + i] = static_cast<uint8_t>(i * 7 + 3);
                WebSocket_Mask(storage.data() + alignment, length, key, offset);
                for (size_t i = 0; i < length; ++i) {
                    // With offset 13, byte 0 uses key octet 13 % 4 = 1, so 3 ^ 0xFA = 0xF9 is
                    // expected.
                    const uint8_t expected = static_cast<uint8_t>((i * 7 + 3) ^ key[(offset + i) % 4]);
                    // ASSERT stops at the first wrong byte; EXPECT would report each following one
                    // of up to 1031 bytes.
                    ASSERT_EQ(storage[alignment + i], expected)
                        << "length " << length << " offset " << offset << " alignment " << alignment << " byte " << i;
                }
            }
        }
    }
}

} // namespace
