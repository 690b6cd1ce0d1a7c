// The relay client's receive path: 10,000 start-game messages queued on a loopback socket, each
// read by the session's transport, checked as the relay's, acknowledged at once and turned into an
// event that is taken (the rollback log off), beside a bare loop over a socket of the same kind
// that reads each datagram with ReadRelayMsg and sends back a msg-ack written with WriteRelayMsg.
// The counter "per_message" is the time per message; the goal is at most 1.5x the bare loop.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "bench_main.h"
#include "platform/net/net_layer.h"
#include "rollback/net/relay_msg.h"
#include "rollback/net/relay_protocol.h"
#include "rollback/net/udp_transport.h"

namespace {

constexpr int kMessages = 10000;

// Room for 10,000 small datagrams (each costs the kernel far more than its 20 bytes), forced past
// the system's limit where the process may.
bool EnlargeBuffers(NetHandle fd) {
    const int bytes = 64 << 20;
    for (int option : {SO_RCVBUF, SO_SNDBUF}) {
        const int forced = option == SO_RCVBUF ? SO_RCVBUFFORCE : SO_SNDBUFFORCE;
        if (setsockopt(fd, SOL_SOCKET, forced, &bytes, sizeof bytes) != 0 &&
            setsockopt(fd, SOL_SOCKET, option, &bytes, sizeof bytes) != 0)
            return false;
    }
    return true;
}

// The relay's side: a socket that queues the start-game messages and is emptied of the
// acknowledgements between rounds, outside the timed part.
struct BenchRelay {
    NetHandle fd = Net_CreateDatagram();
    NetAddress address{};

    BenchRelay() {
        Net_SetNonBlocking(fd, true);
        if (Net_Bind(fd, NetAddress{Net_Loopback(), 0}) != 0 || Net_LocalAddress(fd, &address) != 0 || !EnlargeBuffers(fd))
            address.port = 0;
        address.ip = Net_Loopback();
    }
    ~BenchRelay() { Net_Close(fd); }
    bool Queue(uint16_t port) {
        uint8_t bytes[kRelayMsgBufferSize];
        UdpRelayMsg msg(RelayMsgType::StartGame);
        msg.u.start_game.peers = 0x3;
        for (int i = 0; i < kMessages; i++) {
            msg.message_id = static_cast<uint32_t>(i);
            ByteWriter out(bytes, sizeof bytes);
            WriteRelayMsg(msg, &out);
            if (Net_SendTo(fd, bytes, static_cast<int32_t>(out.Position()), NetAddress{Net_Loopback(), port}) !=
                static_cast<int32_t>(out.Position()))
                return false;
        }
        return true;
    }
    // The acknowledgements that came back.
    int Drain() {
        uint8_t bytes[64];
        int acks = 0;
        while (recv(fd, bytes, sizeof bytes, 0) >= 0) acks++;
        return acks;
    }
};

void PerMessage(benchmark::State& state) {
    state.counters["per_message"] = benchmark::Counter(static_cast<double>(kMessages),
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// What the backend does with relay datagrams, and nothing else.
struct RelayCallbacks : Udp::Callbacks {
    UdpRelayProtocol* client = nullptr;
    void OnMessage(const NetAddress&, const uint8_t*, int32_t) override {}
    void OnRelayMessage(const NetAddress& from, const UdpRelayMsg& msg, int32_t) override {
        if (client->HandlesMsg(from)) client->OnMsg(msg);
    }
};

void RelayClient(benchmark::State& state) {
    BenchRelay relay;
    PollList list;
    RelayCallbacks callbacks;
    Udp udp;
    udp.Init(0, &list, &callbacks);
    UdpRelayProtocol client(&udp, 1, relay.address.ip, relay.address.port, 0);
    callbacks.client = &client;
    const NetHandle handle = static_cast<UdpSocket*>(udp.backend())->handle();
    NetAddress local{};
    if (relay.address.port == 0 || handle == NET_INVALID || Net_LocalAddress(handle, &local) != 0 || !EnlargeBuffers(handle)) {
        state.SkipWithError("no socket");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        relay.Drain();
        const bool queued = relay.Queue(local.port);
        state.ResumeTiming();
        PollSinks(list);
        int events = 0;
        RelayEvent event;
        while (client.GetEvent(&event)) {
            benchmark::DoNotOptimize(event.u.start_game.peers);
            events++;
        }
        state.PauseTiming();
        const int acks = relay.Drain();
        state.ResumeTiming();
        if (!queued || events != kMessages || acks != kMessages) {
            state.SkipWithError("not every message queued, taken and acknowledged");
            break;
        }
    }
    PerMessage(state);
}
BENCHMARK(RelayClient);

// The same work with nothing but the wire code and the system calls.
void BareReadAndAck(benchmark::State& state) {
    BenchRelay relay;
    const NetHandle receiver = Net_CreateDatagram();
    Net_SetNonBlocking(receiver, true);
    NetAddress local{};
    if (relay.address.port == 0 || Net_Bind(receiver, NetAddress{0, 0}) != 0 || Net_LocalAddress(receiver, &local) != 0 ||
        !EnlargeBuffers(receiver)) {
        state.SkipWithError("no socket");
        return;
    }
    uint8_t buffer[Udp::kReceiveBufferSize];
    uint8_t ackBytes[kRelayMsgBufferSize];
    for (auto _ : state) {
        state.PauseTiming();
        relay.Drain();
        const bool queued = relay.Queue(local.port);
        state.ResumeTiming();
        int got = 0;
        for (;;) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = recvfrom(receiver, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0) break;
            const UdpRelayMsg msg = ReadRelayMsg(buffer, static_cast<size_t>(n));
            UdpRelayMsg ack(RelayMsgType::MsgAck);
            ack.u.msg_ack.acked_id = msg.message_id;
            ByteWriter out(ackBytes, sizeof ackBytes);
            WriteRelayMsg(ack, &out);
            sendto(receiver, ackBytes, out.Position(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), fromLength);
            got++;
        }
        state.PauseTiming();
        const int acks = relay.Drain();
        state.ResumeTiming();
        if (!queued || got != kMessages || acks != kMessages) {
            state.SkipWithError("not every message queued, read and acknowledged");
            break;
        }
    }
    Net_Close(receiver);
    PerMessage(state);
}
BENCHMARK(BareReadAndAck);

} // namespace

KESTLE_BENCHMARK_MAIN()
