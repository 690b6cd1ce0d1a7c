// The server side of RFC 6455: the upgrade of a client of a kind-6 server, the frames it reads and
// the messages it writes. The frame code itself is the platform's, shared with the client.
#include "net/websocket_server.h"

#include <cstring>
#include <vector>

#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "net/network_events.h"
#include "net/socket.h"
#include "net/socket_server.h"
#include "net/socket_table.h"
#include "net/wire_format.h"
#include "platform/websocket/websocket_frame.h"

namespace {

// Ends right after the blank of its last header, so the accept value can be copied directly behind
// it.
constexpr const char kSwitching[] =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ";

// A failed upgrade: the client goes without an answer, its peer sees the connection close.
bool Drop(cvServer* server, cvSocket* client) {
    server->DropClient(client);
    return false;
}

bool Fail(cvServer* server, cvSocket* client, const char* reason) {
    // The id is read before the drop; after Drop nothing here touches the client again.
    OutputConsole->Output("Socket(%d): WS handshake failed (%s).\n", client->id, reason);
    return Drop(server, client);
}

// The value of a request line: two characters after its colon (one blank assumed), to the line's
// end; empty when the line is shorter.
void LineValue(const uint8_t* line, int32_t length, int32_t colon, const uint8_t** value, int32_t* valueLength) {
    // In "Upgrade: websocket" the colon is at 7, so the value starts at 9 and has 18 - 9 = 9
    // characters. For a bare "Upgrade:" of 8 characters, start 9 lies past the end, and the value
    // is an empty range at the line's end.
    const int32_t start = colon + 2;
    *value = line + (start < length ? start : length);
    *valueLength = start < length ? length - start : 0;
}

// A prefix test: the length is compared first, so memcmp never reads past the bytes given, and
// more text may follow the prefix.
bool StartsWith(const uint8_t* bytes, int32_t length, const char* text) {
    const size_t size = strlen(text);
    return static_cast<size_t>(length) >= size && memcmp(bytes, text, size) == 0;
}

bool Contains(const uint8_t* bytes, int32_t length, const char* text) {
    const int32_t size = static_cast<int32_t>(strlen(text));
    // A range shorter than the text never enters the loop and gives false.
    for (int32_t i = 0; i + size <= length; ++i) {
        if (memcmp(bytes + i, text, static_cast<size_t>(size)) == 0) return true;
    }
    return false;
}

// Where the request's blank line ends (the length of the whole request), or 0 while it has not come.
int32_t RequestEnd(const std::vector<uint8_t>& bytes) {
    // Two line feeds in a row end the request, with or without a carriage return between them.
    // "GET / HTTP/1.1" followed by CR LF CR LF has its first line feed at 15, so the result is 15
    // + 3 = 18. When the bytes stop between the two line ends the result is 0, and the caller asks
    // again over everything gathered once more has come.
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\n') continue;
        if (bytes[i + 1] == '\n') return static_cast<int32_t>(i + 2);
        if (bytes[i + 1] == '\r' && i + 2 < bytes.size() && bytes[i + 2] == '\n') return static_cast<int32_t>(i + 3);
    }
    return 0;
}

// What DeliverMessageRecord needs besides the record, carried through the untyped context of
// CutRecords. One is made for each message, so every record cut from that message gets the same
// type.
struct MessageSink {
    cvServer* server;
    cvSocket* socket;
    int32_t messageType;
};

bool DeliverMessageRecord(void* context, const uint8_t* record, int32_t length) {
    auto* sink = static_cast<MessageSink*>(context);
    // A false from OnData goes back to CutRecords, and UnpackWebSocketClient sees it as
    // CUT_STOPPED.
    return sink->server->OnData(sink->socket, record, length, &sink->messageType);
}

} // namespace

// Walks the request line by line, remembers the three headers it needs, then writes the switching
// reply and moves the client to its next state. False means that the client has been dropped and
// must not be used by the caller; true means that the reply was written and frames may follow.
bool cvServer::WebSocketHandshake(cvSocket* client, const uint8_t* request, int32_t length) {
    // The length test comes first, so the comparison has its three bytes.
    if (length < 4 || memcmp(request, "GET", 3) != 0) {
        OutputConsole->Output("Socket(%d): WS handshake failed (%s).\n", client->id, "first packet isn't a HTTP request");
        OutputConsole->Output("Request data:");
        for (int32_t i = 0; i < length; ++i) {
            if (request[i] >= 32 && request[i] <= 127) {
                OutputConsole->Output(" %c", request[i]);
            } else {
                OutputConsole->Output(" %02x", request[i]);
            }
        }
        OutputConsole->Output("\n");
        return Drop(this, client);
    }
    bool upgrade = false;
    bool connection = false;
    // Points into the request, so the request must stay in place until the accept value is
    // computed. If the header comes twice, the last one counts.
    const uint8_t* key = nullptr;
    int32_t keyLength = 0;
    int32_t start = 0;
    while (start < length) {
        int32_t end = start;
        while (end < length && request[end] != '\r' && request[end] != '\n') ++end;
        const uint8_t* line = request + start;
        const int32_t lineLength = end - start;
        int32_t colon = 0;
        while (colon < lineLength && line[colon] != ':') ++colon;
        // Lines without a colon, such as a plain "GET / HTTP/1.1" or the blank line at the end,
        // are passed over.
        if (colon < lineLength) {
            const uint8_t* value;
            int32_t valueLength;
            LineValue(line, lineLength, colon, &value, &valueLength);
            // The colon's offset is also the length of the header's name, so testing it first
            // makes the match cover the whole name and keeps memcmp inside the line.
            if (colon == 7 && memcmp(line, "Upgrade", 7) == 0) {
                if (!StartsWith(value, valueLength, "websocket")) return Fail(this, client, "'Upgrade' is not 'websocket'");
                upgrade = true;
            } else if (colon == 10 && memcmp(line, "Connection", 10) == 0) {
                // This header may be a list, as in "keep-alive, Upgrade", so the word is searched
                // for in everything behind the colon.
                if (!Contains(line + colon + 1, lineLength - colon - 1, "Upgrade")) {
                    return Fail(this, client, "'Connection' does not contain 'Upgrade'");
                }
                connection = true;
            } else if (colon == 17 && memcmp(line, "Sec-WebSocket-Key", 17) == 0) {
                key = value;
                keyLength = valueLength;
            }
        }
        // CR LF is one line end.
        start = end + (end + 1 < length && request[end] == '\r' && request[end + 1] == '\n' ? 2 : 1);
    }
    // Checked after the whole walk because the headers may come in any order.
    if (key == nullptr) return Fail(this, client, "'Sec-WebSocket-Key' was not sent");
    if (!connection) return Fail(this, client, "'Connection' was not sent");
    if (!upgrade) return Fail(this, client, "'Upgrade' was not sent");

    char accept[WEBSOCKET_ACCEPT_SIZE + 1];
    if (!WebSocket_AcceptValue(reinterpret_cast<const char*>(key), static_cast<size_t>(keyLength), accept)) {
        return Drop(this, client);
    }
    // The reply in a block of its own size (a vector grown by inserts draws a false bounds warning
    // from the compiler in the thread-sanitizer build).
    constexpr size_t kHead = sizeof kSwitching - 1;
    // The three parts fill the block exactly: the head without its closing zero, the accept value
    // and the two line ends. No zero is sent.
    char reply[kHead + WEBSOCKET_ACCEPT_SIZE + 4];
    memcpy(reply, kSwitching, kHead);
    memcpy(reply + kHead, accept, WEBSOCKET_ACCEPT_SIZE);
    memcpy(reply + kHead + WEBSOCKET_ACCEPT_SIZE, "\r\n\r\n", 4);
    client->Write(reply, static_cast<int32_t>(sizeof reply));
    OutputConsole->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->id);
    // The HTTP reply has to be on the wire before any frame. A raw server's client is connected at
    // once and its event posted; otherwise the client gets the greeting as a binary message
    // without the framing header, and the start time is taken for its wait for the login.
    if (raw) {
        client->state = CONNECTION_CONNECTED;
        PostNetworkConnectEvent(id, client->id, client->port, client->otherPort, client->addressText, true);
    } else {
        client->state = CONNECTION_AWAITING_LOGIN;
        client->handshakeStartTime = Timing_Time();
        client->SendWebSocket(reinterpret_cast<const uint8_t*>(HANDSHAKE_GREETING), HANDSHAKE_GREETING_SIZE, false, false);
    }
    return true;
}

// Sends one message and returns the payload's length, not the bytes on the wire, or -1. With the
// header, a payload of 5 bytes becomes a body of 12 + 5 = 17, yet the result is still 5.
int32_t cvSocket::SendWebSocket(const uint8_t* payload, int32_t length, bool withHeader, bool text) {
    if (!SocketKind_IsWebSocket(kind) || length < 0) return -1;
    std::vector<uint8_t> framed;
    const uint8_t* body = payload;
    size_t bodyLength = static_cast<size_t>(length);
    if (withHeader) {
        framed.resize(PACKET_HEADER_SIZE + bodyLength);
        Wire_WriteHeader(framed.data(), static_cast<uint32_t>(length));
        if (length > 0) memcpy(framed.data() + PACKET_HEADER_SIZE, payload, bodyLength);
        body = framed.data();
        bodyLength = framed.size();
    }
    // A connected socket's WebSocket client frames and masks its messages itself.
    if (webSocketClient != nullptr) {
        if (webSocketClient->IsClosed()) {
            OutputConsole->Output("Attempted to send packet on closed WebSocket\n");
            return -1;
        }
        return webSocketClient->Send(body, bodyLength, text) ? length : -1;
    }
    // From here on the socket is a server's client, whose frames go out unmasked and are built
    // here.
    if (server == nullptr) return -1;
    size_t capacity = sendScratch.size();
    // The first try uses the scratch buffer as it is. When it is too small, the call fails and
    // leaves the needed size in capacity, so the second try fits. The buffer keeps its size, and
    // later messages up to that size need no new allocation.
    if (!BuildWebSocketFrame(sendScratch.data(), &capacity, body, bodyLength, false, text)) {
        sendScratch.resize(capacity);
        BuildWebSocketFrame(sendScratch.data(), &capacity, body, bodyLength, false, text);
    }
    const int32_t frameSize = static_cast<int32_t>(capacity);
    // A write that takes only part of the frame counts as a failure.
    return Write(sendScratch.data(), frameSize) == frameSize ? length : -1;
}

// Reads frames from position on until one completes a message, and returns true with its payload;
// the caller calls again for the next. False means that nothing more can be read from these bytes,
// and fatal then tells whether the connection must go. The payload points into bytes or into
// fragments, so it holds only until the next call. Frames are unmasked in place, so bytes must be
// writable.
bool cvSocket::ParseWebSocketFrame(uint8_t* bytes, int32_t* position, int32_t end, const uint8_t** payload, int32_t* length,
                                   bool* text, bool* fatal) {
    *fatal = false;
    while (*position < end) {
        uint8_t* frame = bytes + *position;
        const int32_t remaining = end - *position;
        const uint8_t opcode = frame[0] & 0x0F;
        const bool known = opcode <= WEBSOCKET_BINARY || (opcode >= WEBSOCKET_CLOSE && opcode <= WEBSOCKET_PONG);
        // Without a known opcode the rest of these bytes is given up, but fatal stays false and
        // the connection is kept.
        if (!known) {
            OutputConsole->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", id, opcode,
                                  frame[0], remaining);
            *position = end;
            return false;
        }
        WebSocketFrameHeader header{};
        const bool headerWhole = WebSocket_ReadFrameHeader(frame, static_cast<size_t>(remaining), &header);
        // A client must mask every frame it sends (RFC 6455 5.1): one that does not is answered
        // with a protocol-error close, and the connection goes.
        if (headerWhole && !header.masked && server != nullptr) {
            OutputConsole->Output("Socket(%d): unmasked WebSocket frame from a client, closing the connection\n", id);
            const uint8_t status[2] = {0x03, 0xEA}; // 1002
            uint8_t answer[4];
            size_t capacity = sizeof answer;
            if (WebSocket_BuildFrame(answer, &capacity, WEBSOCKET_CLOSE, true, status, sizeof status, nullptr)) {
                Write(answer, static_cast<int32_t>(capacity));
            }
            *fatal = true;
            return false;
        }
        // Tested as soon as the header is whole, before the payload is waited for, so an oversized
        // frame is never gathered. The limit of 64 MiB also makes the later casts to int32_t
        // exact.
        if (headerWhole && header.payloadLength > PACKET_MAX_RECORD) {
            OutputConsole->Output("Socket(%d): WebSocket frame of %llu bytes, closing the connection\n", id,
                                  static_cast<unsigned long long>(header.payloadLength));
            *fatal = true;
            return false;
        }
        if (!headerWhole || header.headerSize + header.payloadLength > static_cast<uint64_t>(remaining)) {
            // The frame is not all here: keep it for the next read (it may already sit in the pending bytes).
            if (webSocketPending.data.size() < static_cast<size_t>(remaining)) {
                webSocketPending.data.resize(static_cast<size_t>(remaining));
            }
            // Source and target may overlap, hence memmove. The bytes are kept still masked:
            // unmasking happens below, once the frame is whole, because a second pass would undo
            // the first.
            memmove(webSocketPending.data.data(), frame, static_cast<size_t>(remaining));
            webSocketPending.length = remaining;
            *position = end;
            return false;
        }
        uint8_t* data = frame + header.headerSize;
        const int32_t size = static_cast<int32_t>(header.payloadLength);
        if (header.masked) WebSocket_Mask(data, static_cast<size_t>(size), header.maskKey);
        *position += static_cast<int32_t>(header.headerSize) + size;
        switch (opcode) {
        case WEBSOCKET_CLOSE: {
            int32_t status = -1;
            // The status is two bytes, high byte first: 0x03 0xE8 gives 1000. A payload of 0 or 1
            // byte has none, and the answer is then sent without one.
            if (size >= 2) status = (data[0] << 8) | data[1];
            if (status < 0) {
                OutputConsole->Output("Socket(%d): Connection closed, no error.\n", id);
            } else {
                OutputConsole->Output("Socket(%d): Connection closed, error code %d.\n", id, status);
            }
            // A close is answered with a close carrying the same status, so that the peer need not wait.
            uint8_t answer[4];
            size_t capacity = sizeof answer;
            if (WebSocket_BuildFrame(answer, &capacity, WEBSOCKET_CLOSE, true, data, status < 0 ? 0 : 2, nullptr)) {
                Write(answer, static_cast<int32_t>(capacity));
            }
            *position = end;
            return false;
        }
        case WEBSOCKET_PING: {
            std::vector<uint8_t> pong(WebSocket_HeaderSize(header.payloadLength, false) + static_cast<size_t>(size));
            size_t capacity = pong.size();
            WebSocket_BuildFrame(pong.data(), &capacity, WEBSOCKET_PONG, header.final, data, static_cast<size_t>(size),
                                 nullptr);
            // Keeps the upper four bits of the ping's first byte and changes only the opcode: 0x89
            // is answered with 0x8A.
            pong[0] = static_cast<uint8_t>((frame[0] & 0xF0) | WEBSOCKET_PONG);
            Write(pong.data(), static_cast<int32_t>(capacity));
            // Control frames leave the loop's turn here, before the fragment state is touched, so
            // they may arrive between the fragments of a message.
            continue;
        }
        case WEBSOCKET_PONG:
            continue;
        default:
            break;
        }
        // The type is set by a message's first frame and kept in the socket, since continuation
        // frames do not carry it, even when they arrive in a later read.
        if (opcode == WEBSOCKET_TEXT) textMessage = true;
        if (opcode == WEBSOCKET_BINARY) textMessage = false;
        // A message in a single frame is handed out where it lies, without a copy.
        if (header.final && opcode != WEBSOCKET_CONTINUATION) {
            *payload = data;
            *length = size;
            *text = textMessage;
            fragmentLength = 0;
            return true;
        }
        // A first frame starts the gathering anew; continuation frames append. A text frame "ab"
        // that is not final and a final continuation "c" come out as one text message of 3 bytes.
        if (opcode != WEBSOCKET_CONTINUATION) fragmentLength = 0;
        // Added in 64 bits and checked before the resize, so many small fragments cannot together
        // pass the limit that holds for a single frame.
        if (static_cast<uint64_t>(fragmentLength) + static_cast<uint64_t>(size) > PACKET_MAX_RECORD) {
            OutputConsole->Output("Socket(%d): WebSocket message of more than %llu bytes, closing the connection\n", id,
                                  static_cast<unsigned long long>(PACKET_MAX_RECORD));
            *fatal = true;
            return false;
        }
        if (fragments.size() < static_cast<size_t>(fragmentLength + size)) {
            fragments.resize(static_cast<size_t>(fragmentLength + size));
        }
        if (size > 0) memcpy(fragments.data() + fragmentLength, data, static_cast<size_t>(size));
        fragmentLength += size;
        if (!header.final) continue;
        *payload = fragments.data();
        *length = fragmentLength;
        *text = textMessage;
        // Only the count goes back to zero; the bytes stay for the caller to read, and the storage
        // serves the next message.
        fragmentLength = 0;
        return true;
    }
    return false;
}

// UNPACK_GONE is returned when OnData answered false, and the socket is not touched after that.
// UNPACK_NOTHING is returned for damage, once the kept bytes concerned are forgotten. UNPACK_READ
// covers the rest, including a request or frame that still waits for more bytes.
UnpackOutcome UnpackWebSocketClient(cvSocket* socket, cvServer* server, int32_t count) {
    uint8_t* bytes = socket->receiveBuffer.data();
    if (socket->state == CONNECTION_AWAITING_UPGRADE) {
        std::vector<uint8_t>& request = socket->upgradeRequest;
        // With 8000 bytes gathered and 500 read, room is 192: those join the request and the other
        // 308 count as bytes behind it.
        const int32_t room = WEBSOCKET_MAX_UPGRADE_REQUEST - static_cast<int32_t>(request.size());
        const int32_t taken = count < room ? count : room;
        request.insert(request.end(), bytes, bytes + taken);
        const int32_t end = RequestEnd(request);
        // Three bytes are enough to tell, so a peer that does not speak HTTP is passed on at once
        // instead of being waited for.
        const bool notHttp = request.size() >= 3 && memcmp(request.data(), "GET", 3) != 0;
        const bool full = static_cast<int32_t>(request.size()) >= WEBSOCKET_MAX_UPGRADE_REQUEST;
        if (end == 0 && !notHttp && !full) return UNPACK_READ;
        const int32_t requestLength = end > 0 ? end : static_cast<int32_t>(request.size());
        // Bytes behind the request are frames already: they stay at the front of the receive buffer.
        std::vector<uint8_t> behind(request.begin() + requestLength, request.end());
        behind.insert(behind.end(), bytes + taken, bytes + count);
        // Copied out before the gathered request is freed, so OnData works on bytes that the
        // socket does not own.
        std::vector<uint8_t> whole(request.begin(), request.begin() + requestLength);
        request.clear();
        request.shrink_to_fit();
        if (!server->OnData(socket, whole.data(), requestLength, nullptr)) return UNPACK_GONE;
        if (behind.empty()) return UNPACK_READ;
        // This fits: the blank line can only have been completed by this read, so what lies behind
        // it is never more than the count bytes that were just here.
        memcpy(bytes, behind.data(), behind.size());
        count = static_cast<int32_t>(behind.size());
    }
    uint8_t* work = bytes;
    int32_t total = count;
    PendingRecord& pending = socket->webSocketPending;
    // An unfinished frame from the last read goes in front of the new bytes: 3 kept and 100 read
    // make a total of 103. The length is cleared first because ParseWebSocketFrame may store a new
    // remainder in this same vector.
    if (pending.length > 0) {
        pending.data.resize(static_cast<size_t>(pending.length) + static_cast<size_t>(count));
        memcpy(pending.data.data() + pending.length, bytes, static_cast<size_t>(count));
        total = pending.length + count;
        pending.length = 0;
        work = pending.data.data();
    }
    int32_t position = 0;
    const uint8_t* payload = nullptr;
    int32_t length = 0;
    bool text = false;
    bool fatal = false;
    while (socket->ParseWebSocketFrame(work, &position, total, &payload, &length, &text, &fatal)) {
        MessageSink sink{server, socket, text ? 2 : 1};
        uint64_t badLength = 0;
        // A message need not match a record. socket->pending is the cutter's own store, apart from
        // webSocketPending, which holds unfinished frames.
        const CutOutcome outcome = CutRecords(&socket->pending, payload, length, DeliverMessageRecord, &sink, &badLength);
        if (outcome == CUT_STOPPED) return UNPACK_GONE;
        if (outcome == CUT_DAMAGED) {
            OutputConsole->Output("Socket(%d): record header with length %llu, closing the connection\n", socket->id,
                                  static_cast<unsigned long long>(badLength));
            socket->pending.length = 0;
            return UNPACK_NOTHING;
        }
    }
    if (fatal) {
        socket->webSocketPending.length = 0;
        return UNPACK_NOTHING;
    }
    return UNPACK_READ;
}
