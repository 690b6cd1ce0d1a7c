// Any bytes received on a rollback session's socket: read as a peer datagram, either refused or
// accepted with every frame of an Input decodable inside its input size, the record written back
// at its type's size and read again to the same bytes; read as a relay message, written back at the
// size of its type's fields and read again to the same bytes; handed twice to an endpoint still
// synchronising and to one running against the remote magic 0x1234 (the seeds' magic), which
// then polls: every event it raises is well formed, and its received frames only ever continue.
// Nothing is read or written outside the datagram or the records, and no datagram reaches an
// assertion.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "rollback/core/rollback_clock.h"
#include "rollback/net/relay_msg.h"
#include "rollback/net/udp_msg.h"
#include "rollback/net/udp_protocol.h"

namespace {

UdpMsg g_read;
UdpMsg g_again;
uint8_t g_wire[kUdpMsgMaxSize];
uint8_t g_wireAgain[kUdpMsgMaxSize];

void CheckPeerDatagram(const uint8_t* data, size_t size) {
    if (ReadUdpMsg(data, size, &g_read) != nullptr) return;
    const uint32_t length = WriteUdpMsg(g_read, g_wire, sizeof g_wire);
    if (length > size) abort();
    if (g_read.type == static_cast<uint8_t>(UdpMsgType::Input)) {
        const auto& in = g_read.u.input;
        const int frames = CountInputFrames(in.bits, in.num_bits, in.input_size);
        if (frames < 0) abort();
        GameInput reference;
        std::memset(&reference, 0, sizeof reference);
        int decoded = 0;
        DecodeInputs(g_read, &reference, in.start_frame, [&](const GameInput& input) {
            if (input.size != in.input_size) abort();
            decoded++;
        });
        if (decoded != frames) abort();
    }
    if (ReadUdpMsg(g_wire, length, &g_again) != nullptr) abort();
    if (WriteUdpMsg(g_again, g_wireAgain, sizeof g_wireAgain) != length) abort();
    if (std::memcmp(g_wire, g_wireAgain, length) != 0) abort();
}

void CheckRelayDatagram(const uint8_t* data, size_t size) {
    const UdpRelayMsg msg = ReadRelayMsg(data, size);
    uint8_t wire[kRelayMsgBufferSize];
    ByteWriter cursor(wire, sizeof wire);
    WriteRelayMsg(msg, &cursor);
    if (cursor.Position() < 16 || cursor.Position() > 44) abort();
    const UdpRelayMsg again = ReadRelayMsg(wire, cursor.Position());
    uint8_t wireAgain[kRelayMsgBufferSize];
    ByteWriter cursorAgain(wireAgain, sizeof wireAgain);
    WriteRelayMsg(again, &cursorAgain);
    if (cursorAgain.Position() != cursor.Position() || std::memcmp(wire, wireAgain, cursor.Position()) != 0) abort();
}

// Keeps the last datagram sent; receives nothing.
struct LastSent : UdpBackend {
    std::string* last;
    explicit LastSent(std::string* into) : last(into) {}
    void SendTo(const void* bytes, int32_t length, int, const NetAddress&) override {
        last->assign(static_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    int32_t ReceiveFrom(void*, NetAddress*, int32_t, bool*) override { return -1; }
};

struct NoCallbacks : Udp::Callbacks {
    void OnMessage(const NetAddress&, const uint8_t*, int32_t) override {}
    void OnRelayMessage(const NetAddress&, const UdpRelayMsg&, int32_t) override {}
};

constexpr uint16_t kSeedMagic = 0x1234;

struct FuzzEndpoint {
    NoCallbacks callbacks;
    PollList list;
    Udp udp;
    std::string last;
    ConnectStatus status[UDP_MSG_MAX_PLAYERS] = {};
    UdpProtocol ep;
    int32_t lastGeneration = -1;
    int32_t lastFrame = -1;

    explicit FuzzEndpoint(bool running) {
        udp.Init(std::make_unique<LastSent>(&last), &list, &callbacks);
        ep.Init(&udp, &list, 1, 0x0100007F, 7000, status, 0);
        ep.Synchronize();
        // The seeds carry sequence number 7: the handshake's replies end just before it.
        for (uint16_t seq = 2; running && seq < 7; seq++) {
            uint8_t reply[16] = {};
            reply[5] = kSeedMagic & 0xFF;
            reply[6] = kSeedMagic >> 8;
            reply[7] = static_cast<uint8_t>(seq);
            reply[9] = static_cast<uint8_t>(UdpMsgType::SyncReply);
            reply[10] = 1;
            if (last.size() < 16) abort();
            std::memcpy(reply + 12, last.data() + 12, 4);
            ep.OnMsg(reply, sizeof reply);
        }
        if (ep.IsRunning() != running) abort();
        Drain();
    }
    void Drain() {
        UdpProtocolEvent event;
        while (ep.GetEvent(&event)) {
            if (event.type < UdpProtocolEvent::Connected || event.type > UdpProtocolEvent::NetworkResumed) abort();
            if (event.type != UdpProtocolEvent::Input) continue;
            const GameInput& input = event.u.input;
            if (input.size < 1 || input.size > GameInput::kMaxBytes) abort();
            if (input.generation == lastGeneration) {
                if (input.frame != lastFrame + 1) abort();
            } else if (lastGeneration != -1 && input.generation < lastGeneration) {
                abort();
            }
            lastGeneration = input.generation;
            lastFrame = input.frame;
        }
    }
    void Feed(const uint8_t* data, size_t size) {
        for (int i = 0; i < 2; i++) {
            ep.OnMsg(data, static_cast<int32_t>(size));
            Drain();
        }
        Rollback_AdvanceManualClock(250);
        ep.OnLoopPoll();
        Drain();
    }
};

void CheckEndpoints(const uint8_t* data, size_t size) {
    Rollback_SetManualClock(100000);
    FuzzEndpoint syncing(false);
    syncing.Feed(data, size);
    FuzzEndpoint running(true);
    running.Feed(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (IsRelayDatagram(data, size))
        CheckRelayDatagram(data, size);
    else
        CheckPeerDatagram(data, size);
    // Both readers take any bytes: the other one too, as a hostile relay or peer might send them.
    CheckRelayDatagram(data, size);
    CheckPeerDatagram(data, size);
    CheckEndpoints(data, size);
    return 0;
}
