/*
 * Drives the script-level network calls as a WebSocket client over loopback, against a node-ws
 * echo server or against the engine's own kind-6 server running in the same process. A typical
 * test creates a socket, connects it by URL, sends from a buffer and pumps the network until the
 * expected number of events has been gathered, checking console text along the way. The greeting
 * or connect event has to be pumped off first, so that later event counts cover just the messages
 * sent afterwards. The last test needs no peer, as its connects fail or are checked through the
 * parsed URL alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/builtins_network.h"
#include "net/socket.h"
#include "net/socket_table.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/external_tools.h"
#include "support/loopback_net.h"
#include "support/node_ws_server.h"

namespace {

using WebSocketSockets = NetTest;

std::string Url(uint16_t port, const std::string& path) { return "ws://127.0.0.1:" + std::to_string(port) + path; }

// A kind-6 socket connected raw to a node-ws echo server: the server's greeting and every echo
// come as data events with their message types; a framed packet comes back as its payload.
TEST_F(WebSocketSockets, ARawConnectToANodeWsServer) {
    // Declared before the server that is given it, so it is destroyed after the server.
    ScratchDir folder;
    NodeServer server(folder, "", "");
    ASSERT_NE(server.Port(), 0);
    const int32_t id = Network_CreateSocket(6, false, 0);
    ASSERT_GE(id, 0);
    // The blocking connect returns 0 on success, whereas the asynchronous one returns the socket's
    // id.
    EXPECT_EQ(NetReal("network_connect_raw", {Number(id), String(Url(server.Port(), "/engine").c_str()), Number(0)}), 0)
        << console.Output();
    EXPECT_NE(console.Output().find("WebSocket connection established"), std::string::npos);
    // Takes the greeting off before anything is sent; otherwise it would be counted among the
    // three echoes below.
    std::vector<NetEvent> events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u) << console.Output();
    EXPECT_EQ(events[0].bytes, "path /engine");
    // Message type 2 is text and 1 is binary, the reverse of the protocol's opcodes, where text is
    // 1 and binary is 2.
    EXPECT_EQ(events[0].Real("message_type"), 2);
    EXPECT_EQ(events[0].Real("id"), id);

    const int32_t buffer = BufferOf("echo me");
    // The third argument is the number of bytes to send, and the result counts payload bytes.
    // Sending 4 of "echo me" as binary delivers "echo"; the framed packet also reports 7, leaving
    // out the header that travels with it.
    EXPECT_EQ(NetReal("network_send_raw", {Number(id), Number(buffer), Number(7), Number(2)}), 7);
    EXPECT_EQ(NetReal("network_send_raw", {Number(id), Number(buffer), Number(4), Number(1)}), 4);
    EXPECT_EQ(NetReal("network_send_packet", {Number(id), Number(buffer), Number(7)}), 7);
    events = PumpUntil(3);
    ASSERT_EQ(events.size(), 3u) << console.Output();
    EXPECT_EQ(events[0].bytes, "echo me");
    EXPECT_EQ(events[0].Real("message_type"), 2);
    EXPECT_EQ(events[1].bytes, "echo");
    EXPECT_EQ(events[1].Real("message_type"), 1);
    EXPECT_EQ(events[2].bytes, "echo me") << "the framing header is cut off the echoed packet";
    EXPECT_EQ(events[2].Real("message_type"), 1);
    NetCall("network_destroy", {Number(id)}); // the server ends with its client
}

TEST_F(WebSocketSockets, AnAsynchronousConnectPostsItsOutcome) {
    ScratchDir folder;
    NodeServer server(folder, "", "");
    ASSERT_NE(server.Port(), 0);
    const int32_t id = Network_CreateSocket(6, false, 0);
    // Getting the id back says nothing about success; that arrives later in an event of type 4.
    EXPECT_EQ(NetReal("network_connect_raw_async", {Number(id), String(Url(server.Port(), "/").c_str()), Number(0)}), id);
    std::vector<NetEvent> events = PumpUntil(2);
    ASSERT_EQ(events.size(), 2u) << console.Output();
    // The outcome event must precede the greeting, so a script knows the socket is connected
    // before its first data arrives.
    EXPECT_EQ(events[0].Real("type"), 4);
    EXPECT_EQ(events[0].Real("succeeded"), 1);
    EXPECT_EQ(events[1].bytes, "path /");
    NetCall("network_destroy", {Number(id)}); // the server ends with its client

    const int32_t refused = Network_CreateSocket(6, false, 0);
    // The call returns the id even for a connect that is going to fail, so the failure shows up in
    // the event's succeeded field, which is 0.
    EXPECT_EQ(NetReal("network_connect_raw_async", {Number(refused), String("ws://127.0.0.1:1/"), Number(0)}), refused);
    events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Real("type"), 4);
    EXPECT_EQ(events[0].Real("succeeded"), 0);
}

// The server's close: told once on the console as the lost connection to the URL's host, with no
// event (scripts learn of it from their next send, which fails with its line); the close is
// answered, so the server ends.
TEST_F(WebSocketSockets, APeersCloseIsToldOnceAndLaterSendsFail) {
    ScratchDir folder;
    NodeServer server(folder, "", "");
    ASSERT_NE(server.Port(), 0);
    const int32_t id = Network_CreateSocket(6, false, 0);
    ASSERT_EQ(NetReal("network_connect_raw", {Number(id), String(Url(server.Port(), "/").c_str()), Number(0)}), 0)
        << console.Output();
    ASSERT_EQ(PumpUntil(1).size(), 1u) << "the greeting";
    const int32_t buffer = BufferOf("close, please");
    EXPECT_EQ(NetReal("network_send_raw", {Number(id), Number(buffer), Number(13), Number(2)}), 13);
    const std::string line = "Socket(" + std::to_string(id) + ") - Lost connection to 127.0.0.1\n";
    std::vector<NetEvent> events;
    // The close raises no event, so waiting for an event count could not detect it. The loop
    // watches the console instead and gives up after 200 short pumps, keeping any event that does
    // turn up for the check below.
    for (int i = 0; i < 200 && console.Output().find(line) == std::string::npos; ++i) {
        for (NetEvent& event : PumpUntil(1, 10)) events.push_back(std::move(event));
    }
    // One more pump after the line has appeared gives a late event or a second copy of the line
    // the chance to show.
    for (NetEvent& event : PumpUntil(1, 300)) events.push_back(std::move(event));
    EXPECT_TRUE(events.empty()) << "no event for the peer's close";
    const std::string output = console.Output();
    const size_t first = output.find(line);
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.find(line, first + 1), std::string::npos) << "told once";
    // A failed send returns -1 rather than a byte count.
    EXPECT_EQ(NetReal("network_send_raw", {Number(id), Number(buffer), Number(4), Number(1)}), -1);
    EXPECT_NE(console.Output().find("Attempted to send packet on closed WebSocket\n"), std::string::npos);
    NetCall("network_destroy", {Number(id)});
}

// The engine's own framed kind-6 server: the greeting, login and reply travel inside messages.
TEST_F(WebSocketSockets, AFramedConnectToAFramedWebSocketServer) {
    // The last argument chooses the protocol: false makes a framed server, true, as in the next
    // test, a raw one.
    const int32_t server = Network_CreateServer(6, 0, 4, false);
    const int32_t id = Network_CreateSocket(6, false, 0);
    EXPECT_EQ(NetReal("network_connect", {Number(id), String(Url(static_cast<uint16_t>(ServerPort(server)), "/").c_str()),
                                          Number(0)}),
              0)
        << console.Output();
    EXPECT_NE(console.Output().find("Handshake completed."), std::string::npos) << console.Output();
    std::vector<NetEvent> events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u) << console.Output();
    EXPECT_EQ(events[0].Real("type"), 1);
    // A connect event carries the server's id for the new client in its socket field; data events
    // name their receiver in id.
    const double client = events[0].Real("socket");
    const int32_t buffer = BufferOf("framed");
    EXPECT_EQ(NetReal("network_send_packet", {Number(id), Number(buffer), Number(6)}), 6);
    EXPECT_EQ(NetReal("network_send_packet", {Number(client), Number(buffer), Number(6)}), 6);
    events = PumpUntil(2);
    ASSERT_EQ(events.size(), 2u) << console.Output();
    // Both directions send the same bytes, so the checks hold in whichever order the two events
    // arrive. Framed packets travel in binary messages, hence type 1.
    for (const NetEvent& event : events) {
        EXPECT_EQ(event.bytes, "framed");
        EXPECT_EQ(event.Real("message_type"), 1);
    }
}

// Sockets made bound at once (network_create_socket_ext) connect through the WebSocket client as
// the others do: raw to the engine's raw kind-6 server, a text message each way.
TEST_F(WebSocketSockets, ASocketMadeBoundConnectsLikeAnyOther) {
    const int32_t server = Network_CreateServer(6, 0, 4, true);
    const int32_t id = static_cast<int32_t>(NetReal("network_create_socket_ext", {Number(6), Number(0)}));
    ASSERT_GE(id, 0);
    ASSERT_EQ(NetReal("network_connect_raw",
                      {Number(id), String(Url(static_cast<uint16_t>(ServerPort(server)), "/").c_str()), Number(0)}),
              0)
        << console.Output();
    // A raw server sends no greeting, so the connect event is the single one expected here.
    std::vector<NetEvent> events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u) << console.Output();
    ASSERT_EQ(events[0].Real("type"), 1);
    const double client = events[0].Real("socket");
    EXPECT_EQ(NetReal("network_send_raw", {Number(id), Number(BufferOf("to the server")), Number(13), Number(2)}), 13);
    EXPECT_EQ(NetReal("network_send_raw", {Number(client), Number(BufferOf("to the socket")), Number(13), Number(2)}), 13);
    events = PumpUntil(2);
    ASSERT_EQ(events.size(), 2u) << console.Output();
    for (const NetEvent& event : events) {
        // The two messages may arrive in either order, so the receiver's id decides which text is
        // expected: the server's client id must have received "to the server".
        EXPECT_EQ(event.bytes, event.Real("id") == client ? "to the server" : "to the socket");
        EXPECT_EQ(event.Real("message_type"), 2);
    }
    // Without this, two deliveries to the same receiver would satisfy the loop above.
    EXPECT_NE(events[0].Real("id"), events[1].Real("id"));
    NetCall("network_destroy", {Number(id)});
    NetCall("network_destroy", {Number(server)});
}

// URLs that do not parse, a wss socket given a ws URL, and nothing listening.
TEST_F(WebSocketSockets, ConnectsThatCannotBeMade) {
    const int32_t ws = Network_CreateSocket(6, false, 0);
    EXPECT_EQ(NetReal("network_connect_raw", {Number(ws), String("http://127.0.0.1/"), Number(0)}), -1);
    EXPECT_NE(console.Output().find("Unable to parse WebSocket URL 'http://127.0.0.1/'"), std::string::npos);
    // Reuses the socket whose URL was just rejected, so a failed parse must leave it fit for
    // another attempt.
    EXPECT_EQ(NetReal("network_connect_raw", {Number(ws), String("ws://127.0.0.1:1/"), Number(0)}), -1);
    EXPECT_NE(console.Output().find("WebSocket connection failed"), std::string::npos);

    const int32_t wss = Network_CreateSocket(7, false, 0);
    // The result is left unchecked; what matters is the console line and the target the socket
    // keeps.
    NetReal("network_connect_raw", {Number(wss), String("ws://127.0.0.1/lobby"), Number(0)});
    EXPECT_NE(console.Output().find("Socket type is eSocketType_wss, but URL (ws://127.0.0.1/lobby) is insecure - upgrading "
                                    "to wss://"),
              std::string::npos);
    const WebSocketURL& target = SocketTable_Socket(wss)->webSocketUrl;
    EXPECT_EQ(target.secure, 1);
    // The URL names no port, so the upgraded one takes the wss default of 443 rather than 80, the
    // default for ws.
    EXPECT_EQ(target.port, 443);
    EXPECT_EQ(target.path, "/lobby");
}

} // namespace
