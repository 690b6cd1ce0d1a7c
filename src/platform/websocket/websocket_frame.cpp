/*
 * Computes the upgrade's accept value and converts between payloads and WebSocket frames in
 * memory, without any input or output of its own. WebSocket_BuildFrame gets its size from
 * WebSocket_HeaderSize and its masking from WebSocket_Mask, so the size rule and the written bytes
 * must stay in step. Reading is split: the header is parsed first, and the caller waits for the
 * payload and unmasks it. No state is kept between calls.
 */
#include "platform/websocket/websocket_frame.h"

#include <cstring>
#include <openssl/evp.h>

bool WebSocket_AcceptValue(const char* key, size_t keyLength, char accept[WEBSOCKET_ACCEPT_SIZE + 1]) {
    // Leaves an empty string behind if hashing fails.
    accept[0] = '\0';
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) return false;
    const bool hashed = EVP_DigestInit_ex(context, EVP_sha1(), nullptr) == 1 &&
                        EVP_DigestUpdate(context, key, keyLength) == 1 &&
                        EVP_DigestUpdate(context, WEBSOCKET_GUID, strlen(WEBSOCKET_GUID)) == 1 &&
                        EVP_DigestFinal_ex(context, digest, &digestLength) == 1;
    EVP_MD_CTX_free(context);
    if (!hashed || digestLength != 20) return false;
    // 20 bytes give 28 characters with one '=' of padding, and EVP_EncodeBlock adds the NUL.
    return EVP_EncodeBlock(reinterpret_cast<unsigned char*>(accept), digest, 20) == static_cast<int>(WEBSOCKET_ACCEPT_SIZE);
}

size_t WebSocket_HeaderSize(uint64_t payloadLength, bool masked) {
    // 125 is the last length that fits the second byte itself; 126 and 127 there announce two or
    // eight length bytes. A masked payload of 126 bytes thus has a header of 4 + 4 = 8.
    const size_t lengthBytes = payloadLength <= 125 ? 2 : payloadLength <= 65535 ? 4 : 10;
    return lengthBytes + (masked ? 4 : 0);
}

bool WebSocket_BuildFrame(uint8_t* destination, size_t* capacity, uint8_t opcode, bool final, const uint8_t* payload,
                          size_t length, const uint8_t* maskKey) {
    const size_t header = WebSocket_HeaderSize(length, maskKey != nullptr);
    // Checked before the first write, so a caller can ask with capacity 0, get the size and call
    // again.
    if (*capacity < header + length) {
        *capacity = header + length;
        return false;
    }
    uint8_t* out = destination;
    *out++ = static_cast<uint8_t>((final ? 0x80 : 0) | (opcode & 0x0F));
    const uint8_t maskBit = maskKey != nullptr ? 0x80 : 0;
    if (length <= 125) {
        *out++ = static_cast<uint8_t>(maskBit | length);
    } else if (length <= 65535) {
        *out++ = static_cast<uint8_t>(maskBit | 126);
        *out++ = static_cast<uint8_t>(length >> 8);
        *out++ = static_cast<uint8_t>(length);
    } else {
        *out++ = static_cast<uint8_t>(maskBit | 127);
        // Widened to 64 bits because the first shift is by 56, which a narrower size_t would not
        // allow.
        const uint64_t wide = length;
        for (int shift = 56; shift >= 0; shift -= 8) *out++ = static_cast<uint8_t>(wide >> shift);
    }
    if (maskKey != nullptr) {
        memcpy(out, maskKey, 4);
        out += 4;
    }
    if (length > 0) {
        memcpy(out, payload, length);
        // Masks the copy in the destination, so the caller's payload stays unchanged.
        if (maskKey != nullptr) WebSocket_Mask(out, length, maskKey);
    }
    *capacity = header + length;
    return true;
}

bool BuildWebSocketFrame(uint8_t* destination, size_t* capacity, const uint8_t* payload, size_t length, bool mask,
                         bool text, const uint8_t* maskKey) {
    // Without this test a missing key would produce an unmasked frame although masking was asked
    // for.
    if (mask && maskKey == nullptr) return false;
    return WebSocket_BuildFrame(destination, capacity, text ? WEBSOCKET_TEXT : WEBSOCKET_BINARY, true, payload, length,
                                mask ? maskKey : nullptr);
}

// Checks `count` before each further group of bytes. After false, `header` may be partly filled;
// the caller starts again from the same first byte.
bool WebSocket_ReadFrameHeader(const uint8_t* bytes, size_t count, WebSocketFrameHeader* header) {
    if (count < 2) return false;
    header->final = (bytes[0] & 0x80) != 0;
    header->reserved = static_cast<uint8_t>((bytes[0] >> 4) & 0x07);
    header->opcode = static_cast<uint8_t>(bytes[0] & 0x0F);
    header->masked = (bytes[1] & 0x80) != 0;
    const uint8_t shortLength = bytes[1] & 0x7F;
    size_t size = 2;
    if (shortLength == 126) {
        if (count < 4) return false;
        // Lengths have the high byte first: 0x01 0x00 gives 256.
        header->payloadLength = (static_cast<uint64_t>(bytes[2]) << 8) | bytes[3];
        size = 4;
    } else if (shortLength == 127) {
        if (count < 10) return false;
        uint64_t wide = 0;
        for (size_t i = 2; i < 10; ++i) wide = (wide << 8) | bytes[i];
        header->payloadLength = wide;
        size = 10;
    } else {
        header->payloadLength = shortLength;
    }
    if (header->masked) {
        if (count < size + 4) return false;
        // The key follows the length field, so it starts at byte 2, 4 or 10.
        memcpy(header->maskKey, bytes + size, 4);
        size += 4;
    } else {
        memset(header->maskKey, 0, sizeof header->maskKey);
    }
    header->headerSize = size;
    return true;
}

void WebSocket_Mask(uint8_t* bytes, size_t length, const uint8_t maskKey[4], uint64_t offset) {
    // Eight bytes at a time with the key repeated twice, turned to start at this offset; a
    // kilobyte message is otherwise a thousand dependent byte steps.
    uint8_t turned[8];
    // With offset 3 the order becomes key bytes 3, 0, 1, 2 and again. Eight is a multiple of four,
    // so the same word fits every block.
    for (size_t i = 0; i < 8; ++i) turned[i] = maskKey[(offset + i) & 3];
    uint64_t word;
    memcpy(&word, turned, 8);
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t chunk;
        // memcpy allows any alignment, and since both words are loaded alike, byte order does not
        // matter.
        memcpy(&chunk, bytes + i, 8);
        chunk ^= word;
        memcpy(bytes + i, &chunk, 8);
    }
    // `i` is a multiple of 8 here, so the last 0 to 7 bytes start again at turned[0].
    for (; i < length; ++i) bytes[i] ^= turned[i & 7];
}
