/*
 * Drives the engine's TCP and UDP servers over real loopback connections and checks the events a
 * game would receive. A test creates a server on port 0, asks ServerPort which port it got,
 * connects peers and then pumps updates, which hand back accepts, data and closes as NetEvent
 * values. The server's greeting, replies and refusals also depend on those pumps, so a test has to
 * pump before it reads from a peer. A last argument of false to Network_CreateServer makes a
 * framed server, which greets and waits for a login; true makes a raw one, which raises its
 * connect event at accept.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "net/builtins_network.h"
#include "net/socket.h"
#include "net/socket_server.h"
#include "net/socket_table.h"
#include "net/wire_format.h"
#include "support/fake_timer.h"
#include "support/loopback_net.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"

namespace {

using Server = NetTest;

// The text has 17 characters; the explicit length of 18 keeps the terminating zero byte, which the
// server sends as part of the greeting. Built from the literal alone, the string would be one byte
// short and the comparisons below would fail.
const std::string kGreeting("VT:Vorsil-Connect", 18);

// The server sends its greeting once a poll has accepted the client.
std::string Greeting(NetTest* test, LoopbackPeer& client) {
    std::string got;
    // Each round pumps once and then asks for just the bytes still owed, so nothing sent after the
    // greeting is swallowed. If the greeting never comes whole, the loop ends after 100 rounds and
    // returns what it has, which fails the caller's comparison.
    for (int i = 0; i < 100 && got.size() < 18; ++i) {
        test->PumpOnce();
        got += client.Receive(18 - got.size(), 10);
    }
    return got;
}

// The expected order is greeting, login, reply, and then one connect event. Pumping for an event
// before the login and finding none shows that the accept by itself stays hidden from the game.
TEST_F(Server, AFramedClientIsConnectedOnlyAfterItsLogin) {
    const int32_t server = Network_CreateServer(0, 0, 4, false);
    ASSERT_GE(server, 0);
    LoopbackPeer client = LoopbackPeer::Connect(ServerPort(server));
    EXPECT_TRUE(PumpUntil(1, 100).empty()) << "no event at accept";
    EXPECT_EQ(client.Receive(18), kGreeting);
    // A login is four 32-bit words, and the third gives its size in bytes: 4 * 4 = 16. The last
    // word is not compared by the server: this value is accepted here, and 0 is accepted in the
    // tests below.
    client.Send(Words({LOGIN_SIGNATURE_1, LOGIN_SIGNATURE_2, 16, 0x12345678}));
    std::vector<NetEvent> events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u);
    // The reply follows the same pattern with three words, so its size word is 3 * 4 = 12.
    EXPECT_EQ(client.Receive(12), Words({REPLY_SIGNATURE_1, REPLY_SIGNATURE_2, 12}));
    const NetEvent& connect = events[0];
    EXPECT_EQ(connect.Real("type"), 1);
    // In a connect event "id" names the server and "socket" the new client. In the data event
    // further down, "id" is the client instead.
    EXPECT_EQ(connect.Real("id"), server);
    const double clientId = connect.Real("socket");
    EXPECT_NE(clientId, server);
    EXPECT_EQ(connect.Real("port"), ServerPort(server));
    EXPECT_GT(connect.Real("other_port"), 0);
    EXPECT_EQ(connect.texts.at("ip"), "127.0.0.1");

    client.Send(Framed("from the client"));
    events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Real("type"), 3);
    EXPECT_EQ(events[0].Real("id"), clientId) << "data comes in on the client's own id";
    EXPECT_EQ(events[0].bytes, "from the client");

    client.Close();
    events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Real("type"), 2);
    EXPECT_EQ(events[0].Real("socket"), clientId);
    EXPECT_EQ(SocketTable_Slot(static_cast<int32_t>(clientId)), nullptr) << "the client's id is free again";
}

TEST_F(Server, ClientsThatNeverLogInRaiseNothing) {
    const int32_t server = Network_CreateServer(0, 0, 4, false);
    // The three cases are a client that stays silent, one whose login is wrong from its first
    // byte, and one whose first signature word is right but whose second is 0. The silent one is
    // not refused, so no console error is expected for it.
    struct Case {
        std::string sent;
        bool loginFailed;
    } cases[] = {
        {"", false},
        {std::string(16, 'z'), true},
        {Words({LOGIN_SIGNATURE_1, 0, 16, 0}), true},
    };
    for (const Case& c : cases) {
        // The output gathers across cases, so without this an earlier case's login error would
        // satisfy the search in a later one.
        console.Clear();
        LoopbackPeer client = LoopbackPeer::Connect(ServerPort(server));
        EXPECT_EQ(Greeting(this, client), kGreeting);
        if (!c.sent.empty()) client.Send(c.sent);
        usleep(10000);
        EXPECT_TRUE(PumpUntil(1, 100).empty());
        if (c.loginFailed) {
            EXPECT_NE(console.Output().find("ERROR: login failed\n"), std::string::npos);
            EXPECT_TRUE(client.ClosedByPeer());
        }
        client.Close();
        EXPECT_TRUE(PumpUntil(1, 100).empty()) << "leaving before the login raises no event";
    }
    // The server has room for 4 and saw three clients: one that left by itself and two that were
    // refused. A count of 0 shows that both ways of leaving release the place.
    EXPECT_EQ(SocketTable_Slot(server)->server->clientCount, 0) << "every place was given back";
}

// A client that reads the greeting and never logs in holds its place on a framed server only for
// the connect timeout (50 s unless the game sets another): past it, the client is dropped as a
// failed login is, and the place is free for a client that logs in. (Two such clients held both
// places of a 2-place server for as long as they stayed.)
TEST_F(Server, ClientsThatNeverLogInLoseTheirPlacesAfterTheConnectTimeout) {
    // The fake clock counts nanoseconds and stands still until the test moves it. Both clients are
    // therefore accepted at time 0 and reach their limit in the same update.
    FakeTimer clock(0, 0);
    const int32_t server = Network_CreateServer(0, 0, 2, false);
    LoopbackPeer first = LoopbackPeer::Connect(ServerPort(server));
    EXPECT_EQ(Greeting(this, first), kGreeting);
    LoopbackPeer second = LoopbackPeer::Connect(ServerPort(server));
    EXPECT_EQ(Greeting(this, second), kGreeting);
    LoopbackPeer refused = LoopbackPeer::Connect(ServerPort(server));
    std::string got;
    // The refusal may arrive in parts, so it is gathered until its 6 bytes are there, with a pump
    // before each read because the server has to accept the connection before it can refuse it.
    for (int i = 0; i < 100 && got.size() < 6; ++i) {
        Pump();
        got += refused.Receive(6 - got.size(), 10);
    }
    EXPECT_EQ(got, "VT:BYE") << "both places are taken";

    // This is exactly 50000 ms, the limit itself, at which a client may still stay. The further
    // 1'000'000 ns below make it 50001 ms, the first whole millisecond past it.
    clock.now += 50'000'000'000LL;
    EXPECT_TRUE(Pump().empty());
    EXPECT_FALSE(first.ClosedByPeer(20)) << "not past the timeout yet";
    console.Clear();
    clock.now += 1'000'000;
    EXPECT_TRUE(Pump().empty()) << "a client that never logged in leaves without an event";
    EXPECT_TRUE(first.ClosedByPeer());
    EXPECT_TRUE(second.ClosedByPeer());
    EXPECT_EQ(console.Output(), "ERROR: login failed (none came within 50000 ms)\n"
                                "ERROR: login failed (none came within 50000 ms)\n");
    EXPECT_EQ(SocketTable_Slot(server)->server->clientCount, 0);

    LoopbackPeer third = LoopbackPeer::Connect(ServerPort(server));
    EXPECT_EQ(Greeting(this, third), kGreeting);
    third.Send(Words({LOGIN_SIGNATURE_1, LOGIN_SIGNATURE_2, 16, 0}));
    const std::vector<NetEvent> events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Real("type"), 1) << "a client that logs in takes the place";
    // The 60 s are longer than the connect timeout, so a limit still running after the login would
    // close this client.
    clock.now += 60'000'000'000LL;
    Pump();
    EXPECT_FALSE(third.ClosedByPeer(20)) << "a logged-in client has no limit";
}

// TCP is a stream: a login may come in pieces, each read by the server apart. It is gathered until
// it is whole, checked byte by byte as it comes, and a login that stops short is ended by the
// connect timeout as a login that never came is. (The first piece of a split login was taken as
// the whole login and refused.)
TEST_F(Server, ALoginInPiecesIsGatheredUntilWholeOrTheTimeout) {
    enum Outcome { kLoggedIn, kRefused, kTimedOut };
    const std::string login = Words({LOGIN_SIGNATURE_1, LOGIN_SIGNATURE_2, 16, 0});
    const std::string wrongSize = Words({LOGIN_SIGNATURE_1, LOGIN_SIGNATURE_2, 17, 0});
    const struct {
        // The pieces of each case add up to the length of its bytes, except where the login is
        // meant to stop short. For example, 3 + 10 + 3 = 16 cuts inside the first and the last
        // word, and 8 + 12 = 20 covers the login and "tail".
        const char* what;
        std::string bytes;
        std::vector<size_t> pieces;
        Outcome outcome;
        // The piece that gets the client refused is not counted. With the wrong size word, the
        // first 8 bytes hold two good signatures and count as 1, and the second piece ends it; a
        // wrong first byte gives 0.
        size_t piecesRead; // before the server let the client go
    } cases[] = {
        {"two halves", login, {8, 8}, kLoggedIn, 2},
        {"a byte at a time", login, std::vector<size_t>(16, 1), kLoggedIn, 16},
        {"a piece that splits a word", login, {3, 10, 3}, kLoggedIn, 3},
        {"the login and more in its last piece", login + "tail", {8, 12}, kLoggedIn, 2},
        {"a wrong size word in the second piece", wrongSize, {8, 8}, kRefused, 1},
        {"a wrong first byte", "x" + login.substr(1), {1, 15}, kRefused, 0},
        {"only the first half", login, {8}, kTimedOut, 1},
    };
    FakeTimer clock(0, 0);
    const int32_t server = Network_CreateServer(0, 0, 4, false);
    const cvServer* serving = SocketTable_Slot(server)->server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackPeer client = LoopbackPeer::Connect(ServerPort(server));
        ASSERT_EQ(Greeting(this, client), kGreeting);
        console.Clear();
        std::vector<NetEvent> events;
        // Events are collected inside the callback because the login can complete while the pieces
        // are still being sent. Pumping without keeping the result would lose the connect event
        // checked below.
        const size_t read = SendInPieces(client, c.bytes, c.pieces, [&] {
            return ServeClientOf(serving, [&] {
                for (NetEvent& event : Pump()) events.push_back(std::move(event));
            });
        });
        EXPECT_EQ(read, c.piecesRead);
        if (c.outcome == kTimedOut) {
            EXPECT_FALSE(client.ClosedByPeer(20)) << "a login not yet whole waits";
            // One millisecond past the default timeout, turned into the clock's nanoseconds: 50001
            // * 1'000'000.
            clock.now += (NETWORK_DEFAULT_CONNECT_TIMEOUT_MS + 1) * 1'000'000LL;
            Pump();
            EXPECT_EQ(console.Output(), "ERROR: login failed (none came within 50000 ms)\n");
        }
        if (c.outcome != kLoggedIn) {
            EXPECT_TRUE(client.ClosedByPeer());
            EXPECT_TRUE(events.empty());
            if (c.outcome == kRefused) {
                EXPECT_EQ(console.Output(), "ERROR: login failed\n");
            }
            EXPECT_EQ(OnlyClient(serving), nullptr);
            continue;
        }
        EXPECT_EQ(client.Receive(12), Words({REPLY_SIGNATURE_1, REPLY_SIGNATURE_2, 12}));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].Real("type"), 1);
        EXPECT_EQ(console.Output().find("login failed"), std::string::npos) << console.Output();
        client.Close();
        // Taking the disconnect event here leaves the server empty and no event pending, which the
        // next case relies on when it counts its own events and looks for the only client.
        EXPECT_EQ(PumpUntil(1).size(), 1u) << "the client that logged in leaves";
    }
}

TEST_F(Server, ARawServersClientIsConnectedAtAccept) {
    const int32_t server = Network_CreateServer(0, 0, 4, true);
    LoopbackPeer client = LoopbackPeer::Connect(ServerPort(server));
    std::vector<NetEvent> events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Real("type"), 1);
    client.Send("raw bytes");
    events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, "raw bytes");
    EXPECT_TRUE(client.Receive(1, 50).empty()) << "a raw server sends no greeting";
}

// The update polls every socket before its walk; what the walk itself sends or closes is still
// seen by the slots after it in the same update: a socket (slot 0) that closes on a damaged
// header is seen gone by the raw server (slot 1) of the client it was connected to at once.
TEST_F(Server, WhatAnUpdateClosesIsSeenByTheSlotsAfterItAtOnce) {
    const int32_t socket = Network_CreateSocket(0, false, 0);
    const int32_t server = Network_CreateServer(0, 0, 4, true);
    // The test depends on this order: the socket has to sit in a lower slot than the server, so
    // that the walk closes it before it reaches the server.
    ASSERT_LT(socket, server);
    EXPECT_EQ(NetReal("network_connect_raw", {Number(socket), String("127.0.0.1"), Number(ServerPort(server))}), 0);
    std::vector<NetEvent> events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u);
    const double client = events[0].Real("socket");
    // A 12-byte header whose length word is far too large. It is sent raw through the id of the
    // server's client, so that it arrives at the connecting socket as a damaged packet.
    const int32_t damaged = BufferOf(Words({PACKET_MAGIC, PACKET_HEADER_SIZE, 0xFFFFFFF0u}));
    EXPECT_EQ(NetReal("network_send_raw", {Number(client), Number(damaged), Number(12)}), 12);
    usleep(10000);
    // A single update on purpose. PumpUntil could run several and would then also pass if the
    // server noticed the close one update late.
    events = Pump();
    ASSERT_EQ(events.size(), 1u) << console.Output();
    EXPECT_EQ(events[0].Real("type"), 2);
    EXPECT_EQ(events[0].Real("socket"), client);
    EXPECT_NE(console.Output().find("record header with length"), std::string::npos) << console.Output();
}

TEST_F(Server, AFullServerRefusesWithTheRefusalRecord) {
    const int32_t server = Network_CreateServer(0, 0, 1, true);
    LoopbackPeer first = LoopbackPeer::Connect(ServerPort(server));
    ASSERT_EQ(PumpUntil(1).size(), 1u);
    LoopbackPeer second = LoopbackPeer::Connect(ServerPort(server));
    std::string got;
    for (int i = 0; i < 100 && got.empty(); ++i) {
        Pump();
        got = second.Receive(64, 20);
    }
    // The second read takes whatever follows the first, so the comparison covers the whole
    // refusal. It is 6 bytes with no terminating zero, unlike the greeting.
    got += second.Receive(64, 200);
    EXPECT_EQ(got, "VT:BYE");
    EXPECT_TRUE(second.ClosedByPeer());
    EXPECT_NE(console.Output().find("Client Refused: 127.0.0.1\n"), std::string::npos);
    first.Send("still here");
    std::vector<NetEvent> events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u) << "the first client is unaffected";
    EXPECT_EQ(events[0].bytes, "still here");
}

TEST_F(Server, DestroyingAServerFreesItsClientsIds) {
    const int32_t server = Network_CreateServer(0, 0, 4, true);
    LoopbackPeer a = LoopbackPeer::Connect(ServerPort(server));
    LoopbackPeer b = LoopbackPeer::Connect(ServerPort(server));
    std::vector<NetEvent> events = PumpUntil(2);
    ASSERT_EQ(events.size(), 2u);
    NetCall("network_destroy", {Number(server)});
    // Just the server was destroyed, yet the ids of both accepted clients must be empty as well,
    // since the server takes its clients with it.
    for (const NetEvent& event : events) EXPECT_EQ(SocketTable_Slot(static_cast<int32_t>(event.Real("socket"))), nullptr);
    EXPECT_EQ(SocketTable_Slot(server), nullptr);
    EXPECT_TRUE(a.ClosedByPeer());
    EXPECT_EQ(Network_CreateSocket(0, false, 0), 0) << "the lowest id is free again";
}

TEST_F(Server, AUdpServersEventsNameTheSender) {
    const int32_t server = Network_CreateServer(1, 0, 4, false);
    ASSERT_GE(server, 0);
    LoopbackDatagrams peer;
    peer.SendTo(ServerPort(server), "datagram");
    std::vector<NetEvent> events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Real("type"), 3);
    // A UDP server has no accepted clients, so its data event carries the server's own id, and
    // "ip" and "port" tell the senders apart. The port is the sender's, not the server's.
    EXPECT_EQ(events[0].Real("id"), server);
    EXPECT_EQ(events[0].texts.at("ip"), "127.0.0.1");
    EXPECT_EQ(events[0].Real("port"), peer.Port());
    EXPECT_EQ(events[0].bytes, "datagram");
    // An empty datagram in front stops nothing behind it.
    peer.SendTo(ServerPort(server), "");
    peer.SendTo(ServerPort(server), "after");
    usleep(10000);
    events = PumpUntil(1);
    // Both datagrams are waiting by now. One event, holding the second one's bytes, shows that the
    // empty datagram raises none of its own.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, "after");
}

TEST_F(Server, EngineToEngineOverAFramedServer) {
    const int32_t server = Network_CreateServer(0, 0, 4, false);
    const int32_t client = Network_CreateSocket(0, false, 0);
    EXPECT_EQ(NetReal("network_connect", {Number(client), String("localhost"), Number(ServerPort(server))}), 0)
        << console.Output();
    std::vector<NetEvent> events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Real("type"), 1);
    const int32_t accepted = static_cast<int32_t>(events[0].Real("socket"));

    const int32_t buffer = BufferOf("ping");
    // The result counts the bytes on the wire: a 12-byte packet header plus 4 bytes of payload
    // make 16. The receiving event holds just the payload.
    EXPECT_EQ(NetReal("network_send_packet", {Number(client), Number(buffer), Number(4)}), 16);
    EXPECT_EQ(NetReal("network_send_packet", {Number(accepted), Number(buffer), Number(4)}), 16);
    events = PumpUntil(2);
    ASSERT_EQ(events.size(), 2u);
    for (const NetEvent& event : events) EXPECT_EQ(event.bytes, "ping");
    // Both payloads are "ping", so the ids have to show that one packet arrived at each end.
    EXPECT_NE(events[0].Real("id"), events[1].Real("id"));
}

TEST_F(Server, OneThousandAndFourteenClientsAtMost) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlimit saved = limit;
    if (limit.rlim_max < 4096) GTEST_SKIP() << "the hard descriptor limit is " << limit.rlim_max;
    // Both ends of each connection live in this process, so a full server needs two descriptors
    // per client, about two thousand in all. The soft limit can be raised no further than the hard
    // one, hence the skip above.
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    const int32_t server = Network_CreateServer(0, 0, SERVER_MAX_CLIENTS, true);
    ASSERT_GE(server, 0);
    std::vector<LoopbackPeer> clients;
    for (int32_t i = 0; i < SERVER_MAX_CLIENTS; ++i) {
        clients.push_back(LoopbackPeer::Connect(ServerPort(server)));
        // Pumping after each connect lets the server accept as it goes, so waiting connections do
        // not pile up in the listener's backlog.
        Pump();
    }
    for (int i = 0; i < 200 && SocketTable_Slot(server)->server->clientCount < SERVER_MAX_CLIENTS; ++i) {
        Pump();
        usleep(1000);
    }
    EXPECT_EQ(SocketTable_Slot(server)->server->clientCount, SERVER_MAX_CLIENTS);
    LoopbackPeer refused = LoopbackPeer::Connect(ServerPort(server));
    std::string got;
    for (int i = 0; i < 100 && got.empty(); ++i) {
        Pump();
        got = refused.Receive(6, 10);
    }
    EXPECT_EQ(got, "VT:BYE");
    NetCall("network_destroy", {Number(server)});
    clients.clear();
    setrlimit(RLIMIT_NOFILE, &saved);
}

} // namespace
