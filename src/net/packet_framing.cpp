#include "net/packet_framing.h"

#include <algorithm>
#include <cstring>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "foundation/text/console_hex_dump.h"
#include "net/network_events.h"
#include "net/socket_server.h"
#include "net/socket_table.h"
#include "net/websocket_server.h"
#include "net/wire_format.h"

namespace {

constexpr int32_t kReadGrowth = 16384;
constexpr int32_t kWebSocketRead = 65536;
constexpr int64_t kWebSocketUpdateBytes = 262144;
// What one update reads of a plain stream: a fast peer cannot make the buffer grow without bound
// or hold the update; the rest waits in the kernel, and a record longer than this is gathered
// over several updates.
constexpr int32_t kStreamUpdateBytes = 262144;

// Whether the first `count` bytes (fewer than 12) could still become the start of a framed or a
// debugger header: such bytes wait for the rest instead of passing as a record of their own.
bool BeginsLikeHeader(const uint8_t* bytes, int32_t count) {
    uint8_t framed[8];
    uint8_t debug[8];
    ByteWriter framedOut(framed, sizeof framed);
    framedOut.U32(PACKET_MAGIC);
    framedOut.U32(PACKET_HEADER_SIZE);
    ByteWriter debugOut(debug, sizeof debug);
    debugOut.U32(DEBUG_PACKET_MAGIC);
    debugOut.U32(DEBUG_PACKET_HEADER_SIZE);
    const size_t compared = static_cast<size_t>(count < 8 ? count : 8);
    return memcmp(bytes, framed, compared) == 0 || memcmp(bytes, debug, compared) == 0;
}

// The length of the record at the front, 0 when it must wait for more, or -1 for damage.
int64_t RecordLength(const uint8_t* bytes, int32_t remaining, uint64_t* badLength) {
    if (remaining < static_cast<int32_t>(PACKET_HEADER_SIZE)) return BeginsLikeHeader(bytes, remaining) ? 0 : remaining;
    ByteReader header(bytes, PACKET_HEADER_SIZE);
    const uint32_t magic = header.U32();
    const uint32_t headerSize = header.U32();
    uint64_t length;
    if (magic == PACKET_MAGIC && headerSize == PACKET_HEADER_SIZE) {
        length = PACKET_HEADER_SIZE + static_cast<uint64_t>(header.U32());
    } else if (magic == DEBUG_PACKET_MAGIC && headerSize == DEBUG_PACKET_HEADER_SIZE) {
        length = header.U32();
        // A request's header is 16 bytes; the 44 beside the magic marks it and is no size.
        if (length < DEBUG_REQUEST_HEADER_BYTES) {
            *badLength = length;
            return -1;
        }
    } else {
        return remaining;
    }
    if (length > PACKET_MAX_RECORD) {
        *badLength = length;
        return -1;
    }
    return static_cast<int64_t>(length);
}

struct ServerSinkContext {
    cvServer* server;
    cvSocket* socket;
};

bool DeliverToSocket(void* context, const uint8_t* record, int32_t length) {
    static_cast<cvSocket*>(context)->DeliverData(length, record, nullptr);
    return true;
}

bool DeliverToServer(void* context, const uint8_t* record, int32_t length) {
    auto* sink = static_cast<ServerSinkContext*>(context);
    return sink->server->OnData(sink->socket, record, length, nullptr);
}

bool HandshakeTimedOut(cvSocket* socket, int step) {
    const int64_t now = Timing_Time();
    if ((now - socket->handshakeStartTime) / 1000 <= static_cast<int64_t>(g_Network.connectTimeoutMs)) return false;
    OutputConsole->Output("Socket(%d): Handshake step %d timed out (start=%lld, now=%lld).\n", socket->id, step,
                          static_cast<long long>(socket->handshakeStartTime), static_cast<long long>(now));
    return true;
}

} // namespace

CutOutcome CutRecords(PendingRecord* pending, const uint8_t* bytes, int32_t count, RecordSink sink, void* context,
                      uint64_t* badLength) {
    const uint8_t* work = bytes;
    int32_t total = count;
    const bool fromPending = pending->length > 0;
    if (fromPending) {
        pending->data.resize(static_cast<size_t>(pending->length) + static_cast<size_t>(count));
        if (count > 0) memcpy(pending->data.data() + pending->length, bytes, static_cast<size_t>(count));
        total = pending->length + count;
        pending->length = 0;
        work = pending->data.data();
    }
    int32_t offset = 0;
    while (offset < total) {
        const int32_t remaining = total - offset;
        const int64_t length = RecordLength(work + offset, remaining, badLength);
        if (length < 0) return CUT_DAMAGED;
        if (length == 0 || length > remaining) {
            // Keep the tail for the next read; it may already sit in the pending record.
            if (fromPending) {
                memmove(pending->data.data(), work + offset, static_cast<size_t>(remaining));
            } else {
                if (pending->data.size() < static_cast<size_t>(remaining)) pending->data.resize(static_cast<size_t>(remaining));
                memcpy(pending->data.data(), work + offset, static_cast<size_t>(remaining));
            }
            pending->length = remaining;
            return CUT_DONE;
        }
        if (!sink(context, work + offset, static_cast<int32_t>(length))) return CUT_STOPPED;
        offset += static_cast<int32_t>(length);
    }
    return CUT_DONE;
}

namespace {

// A WebSocket client socket reads one message at a time: the first record at its front (behind
// what the pending record holds) is delivered with the message's type, the rest of it dropped.
UnpackOutcome UnpackWebSocketMessages(cvSocket* socket) {
    bool any = false;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    bool text = false;
    while (socket->webSocketClient != nullptr && socket->webSocketClient->Receive(&bytes, &length, &text)) {
        any = true;
        std::vector<uint8_t> message;
        if (socket->pending.length > 0) message.assign(socket->pending.data.begin(), socket->pending.data.begin() + socket->pending.length);
        message.insert(message.end(), bytes, bytes + length);
        socket->pending.length = 0;
        uint64_t badLength = 0;
        const int64_t record = message.empty() ? -1 : RecordLength(message.data(), static_cast<int32_t>(message.size()), &badLength);
        if (record <= 0 || record > static_cast<int64_t>(message.size())) {
            // A record not yet whole waits for the next message; an empty or damaged one is dropped.
            if (record >= 0) {
                socket->pending.data.assign(message.begin(), message.end());
                socket->pending.length = static_cast<int32_t>(message.size());
            }
            OutputConsole->Output("Got a WebSocket message, but UnpackVTS() didn't like it, dropping!\n");
            continue;
        }
        const int32_t messageType = text ? 2 : 1;
        socket->DeliverData(static_cast<int32_t>(record), message.data(), &messageType);
    }
    // The peer's close (or the connection's end) is told once, on the console only: scripts get no
    // event for it and find out when a send fails.
    if (socket->webSocketClient != nullptr && !socket->webSocketLost && socket->webSocketClient->IsClosed()) {
        socket->webSocketLost = true;
        OutputConsole->Output("Socket(%d) - Lost connection to %s\n", socket->id, socket->webSocketUrl.host.c_str());
    }
    return any ? UNPACK_READ : UNPACK_NOTHING;
}

// A WebSocket server's client reads in pieces of one buffer, each unpacked before the next: a
// frame not yet whole waits in its own pending bytes, so nothing needs the buffer to hold all that
// waits (a peer sending faster than the game reads would otherwise grow it by megabytes), and
// each piece is delivered while it is still in the cache. One update takes at most 256 KiB of a
// client: the events of a larger burst (a map and a buffer per message, thousands of them) no
// longer reuse the blocks the previous burst freed, and the heap slows down many times over; what
// is left waits in the kernel for the next update, the peer held back by TCP meanwhile.
UnpackOutcome ReadWebSocketClient(cvSocket* socket, cvServer* server) {
    if (socket->receiveBuffer.size() < static_cast<size_t>(kWebSocketRead)) socket->receiveBuffer.resize(kWebSocketRead);
    int64_t total = 0;
    for (;;) {
        const int32_t room = static_cast<int32_t>(socket->receiveBuffer.size());
        const int32_t got = socket->Recv(socket->receiveBuffer.data(), room);
        if (got <= 0) return total > 0 ? UNPACK_READ : UNPACK_NOTHING;
        total += got;
        const UnpackOutcome outcome = UnpackWebSocketClient(socket, server, got);
        if (outcome != UNPACK_READ || got < room || total >= kWebSocketUpdateBytes) return outcome;
    }
}

} // namespace

UnpackOutcome UnpackVTS(cvSocket* socket, cvServer* server) {
    if (server == nullptr && socket->webSocketClient != nullptr) return UnpackWebSocketMessages(socket);
    if (socket->receiveBuffer.empty()) return UNPACK_NOTHING;
    if (server != nullptr && SocketKind_IsWebSocket(socket->kind)) return ReadWebSocketClient(socket, server);
    // No count is asked for first: a read into the buffer's room says as much, one call fewer per
    // record. A read that fills the room may have left more behind, so the buffer grows and reads
    // on, up to an update's share; what is still waiting then comes next time.
    int32_t used = 0;
    while (used < kStreamUpdateBytes) {
        int32_t room = static_cast<int32_t>(socket->receiveBuffer.size()) - used;
        if (room == 0) {
            const int32_t size = static_cast<int32_t>(socket->receiveBuffer.size());
            socket->GrowReceiveBuffer(std::min(size > kReadGrowth ? size : kReadGrowth, kStreamUpdateBytes - used));
            room = static_cast<int32_t>(socket->receiveBuffer.size()) - used;
        }
        room = std::min(room, kStreamUpdateBytes - used);
        const int32_t got = socket->Recv(socket->receiveBuffer.data() + used, room);
        if (got <= 0) break;
        used += got;
        if (got < room) break;
    }
    if (used == 0) return UNPACK_NOTHING;

    uint64_t badLength = 0;
    CutOutcome outcome;
    if (server != nullptr) {
        ServerSinkContext context{server, socket};
        outcome = CutRecords(&socket->pending, socket->receiveBuffer.data(), used, DeliverToServer, &context, &badLength);
    } else {
        outcome = CutRecords(&socket->pending, socket->receiveBuffer.data(), used, DeliverToSocket, socket, &badLength);
    }
    if (outcome == CUT_STOPPED) return UNPACK_GONE;
    if (outcome == CUT_DAMAGED) {
        OutputConsole->Output("Socket(%d): record header with length %llu, closing the connection\n", socket->id,
                              static_cast<unsigned long long>(badLength));
        socket->pending.length = 0;
        // A server's client goes as one that left; a plain socket is closed where it stands.
        if (server != nullptr) return UNPACK_NOTHING;
        socket->CloseHandle();
        socket->state = CONNECTION_CLOSED;
    }
    return UNPACK_READ;
}

void cvSocket::DeliverData(int32_t length, const uint8_t* record, const int32_t* messageType) {
    if (record == nullptr) record = receiveBuffer.data();
    if (g_CommandLine.networkDebug) {
        OutputConsole->Output("RCV : ");
        Console_HexDump(OutputConsole, record, length);
    }
    const uint8_t* payload = record;
    int32_t size = length;
    if (length >= static_cast<int32_t>(PACKET_HEADER_SIZE) && Wire_StartsWith(payload, length, PACKET_MAGIC, PACKET_HEADER_SIZE)) {
        // The cutter made the record exactly header plus payload long.
        size = length - static_cast<int32_t>(PACKET_HEADER_SIZE);
        payload += PACKET_HEADER_SIZE;
    }
    // The event's buffer takes a block of its own holding just the payload: one copy, no clearing.
    auto* block = size > 0 ? static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<size_t>(size))) : nullptr;
    if (size > 0 && block == nullptr) return;
    if (size > 0) memcpy(block, payload, static_cast<size_t>(size));
    const int32_t buffer = Buffer_CreateFromMemory(block, size, true, BUFFER_FIXED, 1);
    if (buffer < 0) {
        if (block != nullptr) MemoryManager_Free(block);
        return;
    }
    PostNetworkDataEvent(id, buffer, size, messageType);
}

int32_t cvSocket::SendPacket(const uint8_t* payload, int32_t length) {
    if (g_CommandLine.networkDebug) {
        OutputConsole->Output("WRI : ");
        Console_HexDump(OutputConsole, payload, length);
    }
    uint8_t header[PACKET_HEADER_SIZE];
    Wire_WriteHeader(header, static_cast<uint32_t>(length));
    return WritePair(header, PACKET_HEADER_SIZE, payload, length);
}

int32_t ProcessVTSHandshake(cvSocket* socket) {
    switch (socket->handshakeStep) {
    case 0:
        socket->handshakeStartTime = Timing_Time();
        if (!socket->handshakeWanted) {
            OutputConsole->Output("ProcessVTSHandshake shouldn't happen %d\n", socket->id);
            return 2;
        }
        OutputConsole->Output("Starting VTS handshake for socket(%d) at t=%lld\n", socket->id,
                              static_cast<long long>(socket->handshakeStartTime));
        socket->handshakeStep = 1;
        return 1;
    case 1: {
        uint8_t greeting[HANDSHAKE_GREETING_SIZE];
        const int32_t read = socket->ReadExact(greeting, HANDSHAKE_GREETING_SIZE);
        if (read == 2) {
            if (strncmp(reinterpret_cast<const char*>(greeting), HANDSHAKE_GREETING, HANDSHAKE_GREETING_SIZE) != 0) {
                OutputConsole->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", socket->id);
                return 0;
            }
            uint8_t login[sizeof(LoginRecord)];
            ByteWriter out(login, sizeof login);
            out.U32(LOGIN_SIGNATURE_1);
            out.U32(LOGIN_SIGNATURE_2);
            out.U32(sizeof(LoginRecord));
            out.U32(0);
            if (socket->webSocketClient != nullptr) {
                socket->webSocketClient->Send(login, sizeof login, false);
            } else if (SocketKind_IsWebSocket(socket->kind) && socket->server != nullptr) {
                socket->SendWebSocket(login, sizeof login, false, false);
            } else {
                socket->Write(login, sizeof login);
            }
            OutputConsole->Output("Socket(%d): Handshake step 1 completed.\n", socket->id);
            socket->handshakeStartTime = Timing_Time();
            socket->handshakeStep = 3;
        } else if (read == 0) {
            OutputConsole->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", socket->id);
            return 0;
        }
        return HandshakeTimedOut(socket, 1) ? 0 : 1;
    }
    case 3: {
        uint8_t reply[sizeof(LoginReply)];
        const int32_t read = socket->ReadExact(reply, sizeof reply);
        if (read == 2) {
            ByteReader in(reply, sizeof reply);
            const uint32_t first = in.U32();
            const uint32_t second = in.U32();
            const uint32_t size = in.U32();
            if (first == REPLY_SIGNATURE_1 && second == REPLY_SIGNATURE_2 && size == sizeof(LoginReply)) {
                OutputConsole->Output("ProcessVTSHandshakeData2 returning true %d\n", socket->id);
                OutputConsole->Output("Socket(%d): Handshake completed.\n", socket->id);
                return 2;
            }
            OutputConsole->Output("ProcessVTSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", static_cast<int>(first),
                                  static_cast<int>(second), static_cast<int>(size));
            OutputConsole->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", socket->id);
            return 0;
        }
        if (read == 0) {
            OutputConsole->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", socket->id);
            return 0;
        }
        return HandshakeTimedOut(socket, 2) ? 0 : 1;
    }
    default:
        return 1;
    }
}

void cvSocket::CheckConnect() {
    if (tcpConnectPending) {
        const int32_t polled = PollConnect();
        if (polled == 0) {
            const int64_t now = Timing_Time();
            if ((now - connectStartTime) / 1000 <= static_cast<int64_t>(g_Network.connectTimeoutMs)) return;
            OutputConsole->Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", id,
                                  static_cast<long long>(connectStartTime), static_cast<long long>(now));
            tcpConnectPending = false;
            CloseHandle();
            PostNetworkConnectResult(id, false);
        } else if (polled < 0) {
            tcpConnectPending = false;
            CloseHandle();
            PostNetworkConnectResult(id, false);
        } else {
            tcpConnectPending = false;
            if (handshakeWanted) {
                handshakeStep = 0;
                handshakeInProgress = true;
            } else {
                PostNetworkConnectResult(id, true);
            }
        }
    }
    if (webSocketConnectPending && webSocketClient != nullptr) {
        const int32_t polled = webSocketClient->PollConnected();
        if (polled == 0) {
            const int64_t now = Timing_Time();
            if ((now - connectStartTime) / 1000 <= static_cast<int64_t>(g_Network.connectTimeoutMs)) return;
            OutputConsole->Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", id,
                                  static_cast<long long>(connectStartTime), static_cast<long long>(now));
            DestroyWebSocketClient();
            PostNetworkConnectResult(id, false);
        } else if (polled == 2) {
            OutputConsole->Output("Socket(%d): WebSocket connection failed\n", id);
            DestroyWebSocketClient();
            PostNetworkConnectResult(id, false);
        } else {
            OutputConsole->Output("Socket(%d): WebSocket connection established\n", id);
            webSocketConnectPending = false;
            if (handshakeWanted) {
                handshakeStep = 0;
                handshakeInProgress = true;
            } else {
                PostNetworkConnectResult(id, true);
            }
        }
    }
    if (handshakeInProgress) {
        const int32_t step = ProcessVTSHandshake(this);
        if (step == 0) {
            DestroyWebSocketClient();
            CloseHandle();
            handshakeInProgress = false;
            PostNetworkConnectResult(id, false);
        } else if (step == 2) {
            PostNetworkConnectResult(id, true);
            handshakeInProgress = false;
        }
    }
}
