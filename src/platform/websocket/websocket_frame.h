#pragma once

#include <cstddef>
#include <cstdint>

// RFC 6455 as both ends of the engine's WebSockets speak it: the upgrade's accept value, writing
// frames and reading their headers. The server side (src/net/) and the client use this one frame
// code.

enum WebSocketOpcode : uint8_t {
    WEBSOCKET_CONTINUATION = 0,
    WEBSOCKET_TEXT = 1,
    WEBSOCKET_BINARY = 2,
    WEBSOCKET_CLOSE = 8,
    WEBSOCKET_PING = 9,
    WEBSOCKET_PONG = 10,
};

// The GUID that an upgrade's key is hashed with.
constexpr const char* WEBSOCKET_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr size_t WEBSOCKET_ACCEPT_SIZE = 28;

// The "Sec-WebSocket-Accept" value for a key: standard base64, with padding, of the SHA-1 of the
// key text followed by the GUID; 28 characters and a NUL into `accept`. False when no digest
// could be made.
bool WebSocket_AcceptValue(const char* key, size_t keyLength, char accept[WEBSOCKET_ACCEPT_SIZE + 1]);

// The size of a frame's header: 2 for payloads of up to 125 bytes, 4 up to 65,535, else 10; 4 more
// with a masking key.
size_t WebSocket_HeaderSize(uint64_t payloadLength, bool masked);

// One frame: the first byte (FIN in bit 7, the opcode below), the length in its shortest form,
// then the payload, masked with `maskKey` (4 bytes) when one is given. When `*capacity` is smaller
// than the frame, the size it needs is stored there and nothing is written: false.
bool WebSocket_BuildFrame(uint8_t* destination, size_t* capacity, uint8_t opcode, bool final, const uint8_t* payload,
                          size_t length, const uint8_t* maskKey);

// A whole message in one frame (first byte 0x81 for text, 0x82 for binary), with the capacity
// rule of `WebSocket_BuildFrame`. With the mask flag the payload is masked with `maskKey`, which
// a client must then give; a server writes unmasked frames.
bool BuildWebSocketFrame(uint8_t* destination, size_t* capacity, const uint8_t* payload, size_t length, bool mask,
                         bool text, const uint8_t* maskKey = nullptr);

struct WebSocketFrameHeader {
    bool final;
    uint8_t reserved; // the three bits after FIN
    uint8_t opcode;
    bool masked;
    uint8_t maskKey[4];
    uint64_t payloadLength;
    size_t headerSize;
};

// Reads the header at the front of `bytes`: true once it is all there (the payload may not be),
// false while more bytes are needed.
bool WebSocket_ReadFrameHeader(const uint8_t* bytes, size_t count, WebSocketFrameHeader* header);

// Masks or unmasks in place: byte i is XORed with key byte (offset + i) mod 4, so that a payload
// can be unmasked in pieces.
void WebSocket_Mask(uint8_t* bytes, size_t length, const uint8_t maskKey[4], uint64_t offset = 0);
