#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "net/builtins_network.h"
#include "net/socket_server.h"
#include "net/socket_table.h"
#include "net/wire_format.h"
#include "platform/websocket/websocket_frame.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/external_tools.h"
#include "support/fake_timer.h"
#include "support/loopback_net.h"

namespace {

// A client of a kind-6 server that has sent its request and read what came back before the
// server closed or the reply's blank line.
struct Upgraded {
    LoopbackPeer peer;
    std::string reply;
    std::vector<NetEvent> events;
};

class WebSocketServer : public NetTest {
public:
    std::vector<NetEvent> PumpEvents() { return Pump(); }
    // The events the upgrade brought, or the next one.
    std::vector<NetEvent> Next(Upgraded& up) {
        if (!up.events.empty()) return std::move(up.events);
        return PumpUntil(1);
    }
};

const std::string kRfcKey = "dGhlIHNhbXBsZSBub25jZQ==";

std::string Request(const std::string& upgrade, const std::string& connection, const std::string& key) {
    std::string request = "GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!upgrade.empty()) request += upgrade + "\r\n";
    if (!connection.empty()) request += connection + "\r\n";
    if (!key.empty()) request += "Sec-WebSocket-Key: " + key + "\r\n";
    return request + "Sec-WebSocket-Version: 13\r\n\r\n";
}

std::string Good() { return Request("Upgrade: websocket", "Connection: Upgrade", kRfcKey); }

// A frame as a client writes it: masked.
std::string Frame(uint8_t opcode, bool final, const std::string& payload) {
    const uint8_t key[4] = {0x11, 0x22, 0x33, 0x44};
    std::vector<uint8_t> frame(WebSocket_HeaderSize(payload.size(), true) + payload.size());
    size_t capacity = frame.size();
    EXPECT_TRUE(WebSocket_BuildFrame(frame.data(), &capacity, opcode, final,
                                     reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), key));
    return std::string(frame.begin(), frame.end());
}

// Connects, sends the request in its pieces (a network update between two) and pumps until the
// reply's blank line or the close; the events that came on the way are kept.
Upgraded Upgrade(WebSocketServer* test, int32_t server, const std::vector<std::string>& pieces) {
    Upgraded up;
    up.peer = LoopbackPeer::Connect(ServerPort(server));
    auto pump = [&] {
        for (NetEvent& event : test->PumpEvents()) up.events.push_back(std::move(event));
    };
    pump(); // the accept
    for (const std::string& piece : pieces) {
        up.peer.Send(piece);
        usleep(5000);
        pump();
    }
    for (int i = 0; i < 200 && up.reply.find("\r\n\r\n") == std::string::npos; ++i) {
        pump();
        std::string got = up.peer.Receive(1, 5);
        up.reply += got;
        if (got.empty() && up.peer.ClosedByPeer(1)) break;
    }
    return up;
}

// The upgrade's header rules, each failure with its text; a failed client is closed without an
// answer and raises nothing.
TEST_F(WebSocketServer, TheUpgradeRequestsRules) {
    struct Case {
        std::vector<std::string> pieces;
        const char* failure; // null: the upgrade succeeds
    };
    const std::string good = Good();
    const Case cases[] = {
        {{good}, nullptr},
        {{good.substr(0, 30), good.substr(30)}, nullptr},                  // split across two reads
        {{good.substr(0, 2), good.substr(2, 50), good.substr(52)}, nullptr}, // fewer than 4 bytes first
        {{Request("upgrade: websocket", "Connection: Upgrade", kRfcKey)}, "'Upgrade' was not sent"},
        {{Request("Upgrade:websocket", "Connection: Upgrade", kRfcKey)}, "'Upgrade' is not 'websocket'"},
        {{Request("Upgrade: WebSocket", "Connection: Upgrade", kRfcKey)}, "'Upgrade' is not 'websocket'"},
        {{Request("Upgrade: websocket", "Connection: keep-alive", kRfcKey)}, "'Connection' does not contain 'Upgrade'"},
        {{Request("Upgrade: websocket", "", kRfcKey)}, "'Connection' was not sent"},
        {{Request("Upgrade: websocket", "Connection: keep-alive, Upgrade", "")}, "'Sec-WebSocket-Key' was not sent"},
        {{"POST / HTTP/1.1\r\n\r\n"}, "first packet isn't a HTTP request"},
    };
    for (const Case& c : cases) {
        const int32_t server = Network_CreateServer(6, 0, 4, true);
        console.Clear();
        Upgraded up = Upgrade(this, server, c.pieces);
        std::vector<NetEvent> events = c.failure == nullptr ? Next(up) : up.events;
        if (c.failure != nullptr) {
            for (NetEvent& event : PumpUntil(1, 50)) events.push_back(std::move(event));
        }
        if (c.failure == nullptr) {
            EXPECT_EQ(up.reply, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n")
                << c.pieces.size();
            ASSERT_EQ(events.size(), 1u) << console.Output();
            EXPECT_EQ(events[0].Real("type"), 1) << "a raw server's client is connected after the upgrade";
            EXPECT_NE(console.Output().find("WebSocket handshake completed, switching to WS protocol."), std::string::npos);
        } else {
            EXPECT_EQ(up.reply, "") << c.failure;
            EXPECT_TRUE(events.empty()) << c.failure;
            EXPECT_NE(console.Output().find(std::string("WS handshake failed (") + c.failure + ")."), std::string::npos)
                << console.Output();
            EXPECT_TRUE(up.peer.ClosedByPeer()) << c.failure;
        }
        NetCall("network_destroy", {Number(server)});
    }
    EXPECT_NE(console.Output().find("Request data: P O S T"), std::string::npos) << console.Output();
}

// Messages after the upgrade: fragments with the text flag, a large masked message across reads,
// ping answered by pong, pong skipped, close answered by close, then the disconnect event.
TEST_F(WebSocketServer, FramesBecomeMessages) {
    const int32_t server = Network_CreateServer(6, 0, 4, true);
    Upgraded up = Upgrade(this, server, {Good()});
    std::vector<NetEvent> events = Next(up);
    ASSERT_EQ(events.size(), 1u);
    const double client = events[0].Real("socket");

    up.peer.Send(Frame(WEBSOCKET_TEXT, false, "three ") + Frame(WEBSOCKET_CONTINUATION, false, "frames, ") +
                 Frame(WEBSOCKET_PONG, true, "skipped") + Frame(WEBSOCKET_CONTINUATION, true, "one message"));
    events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, "three frames, one message");
    EXPECT_EQ(events[0].Real("message_type"), 2);
    EXPECT_EQ(events[0].Real("id"), client);

    std::string large(70000, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 + 7);
    const std::string frame = Frame(WEBSOCKET_BINARY, true, large);
    for (size_t at : {0u, 3u, 9000u, 40000u}) {
        const size_t next = at == 40000u ? frame.size() : (at == 0u ? 3u : at == 3u ? 9000u : 40000u);
        up.peer.Send(frame.substr(at, next - at));
        usleep(5000);
        if (next < frame.size()) {
            EXPECT_TRUE(Pump().empty()) << at;
        }
    }
    events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Real("message_type"), 1);
    EXPECT_EQ(events[0].bytes, large);

    up.peer.Send(Frame(WEBSOCKET_PING, true, "are you there"));
    PumpOnce();
    EXPECT_EQ(up.peer.Receive(15), std::string("\x8A\x0D", 2) + "are you there");

    up.peer.Send(Frame(WEBSOCKET_CLOSE, true, std::string("\x03\xE8", 2) + "bye"));
    EXPECT_TRUE(Pump().empty());
    EXPECT_NE(console.Output().find("Connection closed, error code 1000."), std::string::npos) << console.Output();
    EXPECT_EQ(up.peer.Receive(4), std::string("\x88\x02\x03\xE8", 4)) << "the close is answered with its status";
    up.peer.Close();
    events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Real("type"), 2);
    EXPECT_EQ(events[0].Real("socket"), client);
}

// A burst of messages far larger than what one update reads of a client (from another thread, so
// that the sender may wait for room while the game reads): every message arrives, whole, in
// order and with its type, frames of every length form straddling the reads.
TEST_F(WebSocketServer, ABurstLargerThanOneUpdateArrivesWholeAndInOrder) {
    const int32_t server = Network_CreateServer(6, 0, 4, true);
    Upgraded up = Upgrade(this, server, {Good()});
    ASSERT_EQ(Next(up).size(), 1u);
    constexpr int kMessages = 120;
    // Lengths of all three header forms, most of them not dividing the reads evenly.
    const size_t lengths[] = {1, 125, 126, 1000, 4093, 65535, 65536, 70001};
    std::vector<std::string> sent;
    std::string burst;
    for (int i = 0; i < kMessages; ++i) {
        std::string payload = std::to_string(i) + ":";
        payload.resize(lengths[i % 8] > payload.size() ? lengths[i % 8] : payload.size(), static_cast<char>('a' + i % 26));
        burst += Frame(i % 3 == 0 ? WEBSOCKET_TEXT : WEBSOCKET_BINARY, true, payload);
        sent.push_back(std::move(payload));
    }
    ASSERT_GT(burst.size(), 2u << 20) << "several updates' worth";
    std::thread sender([&up, &burst] { up.peer.Send(burst); });
    std::vector<NetEvent> events = PumpUntil(kMessages, 20000);
    sender.join();
    ASSERT_EQ(events.size(), static_cast<size_t>(kMessages)) << console.Output();
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(events[i].bytes.size(), sent[i].size()) << "message " << i;
        ASSERT_EQ(events[i].bytes, sent[i]) << "message " << i;
        ASSERT_EQ(events[i].Real("message_type"), i % 3 == 0 ? 2 : 1) << "message " << i;
    }
    NetCall("network_destroy", {Number(server)});
}

// What scripts send to a WebSocket client: a text or binary message, the framed header inside a
// binary one; an unknown opcode and an oversized frame from the client.
TEST_F(WebSocketServer, SendsAndHostileFrames) {
    const int32_t server = Network_CreateServer(6, 0, 4, true);
    Upgraded up = Upgrade(this, server, {Good()});
    std::vector<NetEvent> events = Next(up);
    ASSERT_EQ(events.size(), 1u);
    const double client = events[0].Real("socket");
    const int32_t buffer = BufferOf("hello");
    struct Send {
        const char* name;
        std::vector<double> rest;
        double result;
        std::string frame;
    };
    const Send sends[] = {
        {"network_send_raw", {5, 2}, 5, "\x81\x05hello"},
        {"network_send_raw", {5, 1}, 5, "\x82\x05hello"},
        {"network_send_raw", {5}, 5, "\x82\x05hello"},
        {"network_send_packet", {5}, 5, std::string("\x82\x11", 2) + Framed("hello")},
    };
    for (const Send& send : sends) {
        std::vector<RValue> arguments = {Number(client), Number(buffer)};
        for (double value : send.rest) arguments.push_back(Number(value));
        EXPECT_EQ(NetReal(send.name, arguments), send.result) << send.name;
        EXPECT_EQ(up.peer.Receive(send.frame.size()), send.frame) << send.name;
    }

    up.peer.Send(std::string("\x83\x80\x01\x02\x03\x04", 6));
    EXPECT_TRUE(Pump().empty());
    EXPECT_NE(console.Output().find("Unknown WebSocket opcode 3 (header is 0x83, length is 6)"), std::string::npos)
        << console.Output();

    up.peer.Send(std::string("\x82\xFF\x00\x00\x00\x00\x10\x00\x00\x00\x01\x02\x03\x04", 14));
    events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u) << console.Output();
    EXPECT_EQ(events[0].Real("type"), 2) << "an oversized frame closes the connection";
    EXPECT_NE(console.Output().find("WebSocket frame of 268435456 bytes, closing the connection"), std::string::npos)
        << console.Output();
}

// A client's frame must be masked: an unmasked one, text or binary, is answered with a close of
// status 1002 and the connection goes, with no data event for it.
TEST_F(WebSocketServer, AnUnmaskedClientFrameClosesTheConnection) {
    for (const bool framed : {false, true}) {
        SCOPED_TRACE(framed ? "framed server" : "raw server");
        const int32_t server = Network_CreateServer(6, 0, 4, !framed);
        Upgraded up = Upgrade(this, server, {Good()});
        if (framed) {
            EXPECT_EQ(up.peer.Receive(20), std::string("\x82\x12", 2) + std::string("VT:Vorsil-Connect", 18));
        } else {
            ASSERT_EQ(Next(up).size(), 1u);
        }
        console.Clear();
        up.peer.Send(std::string("\x81\x05hello", 7));
        std::vector<NetEvent> events = PumpUntil(1, 200);
        EXPECT_EQ(up.peer.Receive(4), std::string("\x88\x02\x03\xEA", 4));
        EXPECT_TRUE(up.peer.ClosedByPeer());
        if (framed) {
            EXPECT_TRUE(events.empty()) << "a client that never logged in leaves without an event";
        } else {
            ASSERT_EQ(events.size(), 1u) << console.Output();
            EXPECT_EQ(events[0].Real("type"), 2);
        }
        EXPECT_NE(console.Output().find("unmasked WebSocket frame from a client, closing the connection"),
                  std::string::npos)
            << console.Output();
        NetCall("network_destroy", {Number(server)});
    }
}

// An upgrade request that comes a line at a time is dropped once the connect timeout has passed,
// however little it has sent; one that comes whole within it is answered.
TEST_F(WebSocketServer, AnUpgradeSlowerThanTheConnectTimeoutIsDropped) {
    NetCall("network_set_config", {Number(0), Number(150)});
    const int32_t server = Network_CreateServer(6, 0, 4, true);
    LoopbackPeer slow = LoopbackPeer::Connect(ServerPort(server));
    Pump(); // the accept
    console.Clear();
    const std::string request = Good();
    bool dropped = false;
    for (size_t at = 0; at < request.size() && !dropped; at += 8) {
        slow.Send(request.substr(at, 8));
        usleep(40000);
        Pump();
        dropped = console.Output().find("WS handshake failed (the upgrade request took longer than 150 ms).") !=
                  std::string::npos;
    }
    EXPECT_TRUE(dropped) << console.Output();
    EXPECT_TRUE(slow.ClosedByPeer());
    EXPECT_EQ(slow.Receive(1, 5), "");

    // A client that says nothing at all goes the same way.
    LoopbackPeer silent = LoopbackPeer::Connect(ServerPort(server));
    Pump();
    usleep(200000);
    Pump();
    EXPECT_TRUE(silent.ClosedByPeer());

    Upgraded quick = Upgrade(this, server, {request});
    EXPECT_EQ(quick.reply.find("HTTP/1.1 101"), 0u) << console.Output();
    NetCall("network_destroy", {Number(server)});
}

// On a framed kind-6 server the login has the same limit as the upgrade, counted from the
// greeting: a client that upgrades and then says nothing is dropped once the connect timeout
// has passed.
TEST_F(WebSocketServer, AnUpgradedClientThatNeverLogsInIsDropped) {
    FakeTimer clock(0, 0);
    const int32_t server = Network_CreateServer(6, 0, 4, false);
    Upgraded up = Upgrade(this, server, {Good()});
    EXPECT_EQ(up.peer.Receive(20), std::string("\x82\x12", 2) + std::string("VT:Vorsil-Connect", 18));
    clock.now += 50'000'000'000LL;
    Pump();
    EXPECT_FALSE(up.peer.ClosedByPeer(20)) << "not past the timeout yet";
    clock.now += 1'000'000;
    console.Clear();
    EXPECT_TRUE(Pump().empty());
    EXPECT_TRUE(up.peer.ClosedByPeer());
    EXPECT_EQ(console.Output(), "ERROR: login failed (none came within 50000 ms)\n");
    EXPECT_EQ(SocketTable_Slot(server)->server->clientCount, 0);
    NetCall("network_destroy", {Number(server)});
}

// A framed kind-6 server: the greeting comes as a binary message after the upgrade, the login
// goes in one, the reply comes back in one, and the connect event follows.
TEST_F(WebSocketServer, AFramedServerLogsInInsideMessages) {
    const int32_t server = Network_CreateServer(6, 0, 4, false);
    Upgraded up = Upgrade(this, server, {Good()});
    EXPECT_EQ(up.reply.find("HTTP/1.1 101"), 0u);
    EXPECT_EQ(up.peer.Receive(20), std::string("\x82\x12", 2) + std::string("VT:Vorsil-Connect", 18));
    EXPECT_TRUE(Pump().empty()) << "no event before the login";
    up.peer.Send(Frame(WEBSOCKET_BINARY, true, Words({LOGIN_SIGNATURE_1, LOGIN_SIGNATURE_2, 16, 0})));
    std::vector<NetEvent> events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u) << console.Output();
    EXPECT_EQ(events[0].Real("type"), 1);
    EXPECT_EQ(up.peer.Receive(14), std::string("\x82\x0C", 2) + Words({REPLY_SIGNATURE_1, REPLY_SIGNATURE_2, 12}));
}

// A real client: Debian's node-ws sends a text message in three frames and a 70,000-byte binary
// message; once the engine's text message has come it pings, and on the pong closes with a
// status. The server's answers are what it reports.
TEST_F(WebSocketServer, ANodeWsClient) {
    const int32_t server = Network_CreateServer(6, 0, 4, true);
    ScratchDir folder;
    const std::string script = folder.Write("client.js", R"js(
const WebSocket = require('ws');
const ws = new WebSocket('ws://127.0.0.1:' + process.argv[2] + '/game');
ws.on('open', () => {
  ws.send('three ', {fin: false});
  ws.send('frames, ', {fin: false});
  ws.send('one message', {fin: true});
  ws.send(Buffer.alloc(70000, 7));
});
ws.on('message', (data, binary) => {
  console.log('message ' + (binary ? 'binary ' : 'text ') + data.toString());
  ws.ping('are you there');
});
ws.on('pong', (data) => { console.log('pong ' + data.toString()); ws.close(4000, 'done'); });
ws.on('close', (code) => { console.log('closed ' + code); process.exit(0); });
ws.on('error', (error) => { console.log('error ' + error.message); process.exit(1); });
setTimeout(() => { console.log('timed out'); process.exit(1); }, 10000);
)js");
    std::string output;
    std::thread client([&] {
        output = RunTool("NODE_PATH=/usr/share/nodejs timeout 20 node " + script + " " + std::to_string(ServerPort(server)));
    });
    std::vector<NetEvent> events = PumpUntil(3, 10000);
    ASSERT_EQ(events.size(), 3u) << console.Output();
    EXPECT_EQ(events[0].Real("type"), 1);
    const double socket = events[0].Real("socket");
    NetCall("network_send_raw", {Number(socket), Number(BufferOf("from the engine")), Number(15), Number(2)});
    for (int i = 0; i < 500 && events.size() < 4; ++i) {
        for (NetEvent& event : PumpUntil(1, 20)) events.push_back(std::move(event));
    }
    client.join();
    ASSERT_EQ(events.size(), 4u) << console.Output() << output;
    EXPECT_EQ(events[1].bytes, "three frames, one message");
    EXPECT_EQ(events[1].Real("message_type"), 2);
    EXPECT_EQ(events[2].bytes, std::string(70000, '\x07'));
    EXPECT_EQ(events[2].Real("message_type"), 1);
    EXPECT_EQ(events[3].Real("type"), 2) << "the client left after the closing handshake";
    EXPECT_EQ(output, "message text from the engine\npong are you there\nclosed 4000\n") << console.Output();
    EXPECT_NE(console.Output().find("Connection closed, error code 4000."), std::string::npos);
}

} // namespace
