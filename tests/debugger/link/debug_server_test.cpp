#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/debugger_state.h"
#include "debugger/link/debug_link.h"
#include "debugger/link/debug_server.h"
#include "net/socket.h"
#include "net/socket_server.h"
#include "net/socket_table.h"
#include "net/wire_format.h"
#include "platform/net/net_layer.h"
#include "support/console_capture.h"
#include "support/fake_timer.h"
#include "support/loopback_net.h"

namespace {

const std::string kGreeting("VT:Vorsil-Connect", 18);

std::string Login() { return Words({LOGIN_SIGNATURE_1, LOGIN_SIGNATURE_2, 16, 0}); }
std::string LoginReply() { return Words({REPLY_SIGNATURE_1, REPLY_SIGNATURE_2, 12}); }
std::string DebugRequestOf(uint32_t command) { return Words({DEBUG_PACKET_MAGIC, 44, 16, command}); }
std::string PickedReply() { return Words({DEBUG_PACKET_MAGIC, 16, 15, 0xFFFFFFFFu}); }

// A listening TCP socket on 127.0.0.1 at a given port; -1 when the port could not be had.
int HoldPort(int32_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A port the system had free a moment ago.
int32_t FreePort() {
    LoopbackListener probe;
    return probe.Port();
}

class DebugServer : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        DebugLink_Reset();
        Debugger_SetPaused(false);
    }
    void TearDown() override {
        DebugLink_Reset();
        Debugger_SetPaused(false);
        Debugger_SetHost("");
        Debugger_SetHostPort(0);
        NetTest::TearDown();
    }

    // Opens the server on a free port; its port.
    int32_t Open() {
        DebugLink().port = FreePort();
        EXPECT_TRUE(DbgServer());
        return DebugLink().port;
    }

    // Serves the link until `count` bytes came to the peer or two seconds passed; what came.
    static std::string Serve(LoopbackPeer& peer, size_t count) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            TickDebugger();
            got += peer.Receive(count - got.size(), 5);
        }
        return got;
    }

    // Serves the link a few times, for what sends nothing.
    static void ServeIdle() {
        for (int i = 0; i < 10; ++i) {
            TickDebugger();
            usleep(2000);
        }
    }

    // A debugger logged in on the open server.
    LoopbackPeer Attach(int32_t port) {
        LoopbackPeer peer = LoopbackPeer::Connect(port);
        EXPECT_EQ(Serve(peer, 18), kGreeting);
        peer.Send(Login());
        EXPECT_EQ(Serve(peer, 12), LoginReply());
        EXPECT_TRUE(Debug_IsConnected());
        return peer;
    }
};

TEST_F(DebugServer, ListensOnLoopbackOnly) {
    Open();
    ASSERT_NE(DebugLink().server, nullptr);
    NetAddress bound{};
    ASSERT_EQ(Net_LocalAddress(DebugLink().server->server->listeningSocket->handle, &bound), 0);
    EXPECT_EQ(bound.ip, htonl(INADDR_LOOPBACK));
}

uint32_t Dotted(const char* text) {
    uint32_t ip = 0;
    EXPECT_TRUE(Net_ParseDotted(text, &ip)) << text;
    return ip;
}

// A TCP client bound to a loopback address of its own before it connects to 127.0.0.1:port.
LoopbackPeer ConnectFrom(const char* from, int32_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = Dotted(from);
    sockaddr_in remote = Loopback(port);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << from;
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote), 0) << from;
    return LoopbackPeer(fd);
}

// "debugIP" sets where the server listens and whom it takes: a host elsewhere opens every address
// to that host alone; anything else keeps loopback, open to any local debugger.
TEST_F(DebugServer, TheDevelopmentHostSetsTheReach) {
    struct Case {
        const char* host;
        const char* onlyPeer; // null: loopback, anyone on it
    };
    const Case cases[] = {
        {"", nullptr},
        {"127.0.0.1", nullptr},
        {"127.8.9.10", nullptr},
        {"localhost", nullptr},
        {"0.0.0.0", nullptr},
        {"239.1.2.3", nullptr},       // a multicast group is no host
        {"255.255.255.255", nullptr}, // nor is broadcast
        {"192.0.2.10", "192.0.2.10"},
        {"198.51.100.200", "198.51.100.200"},
    };
    for (const Case& c : cases) {
        const DebugServerReach reach = DebugServer_ReachFor(c.host);
        EXPECT_EQ(reach.listenAddress, c.onlyPeer == nullptr ? htonl(INADDR_LOOPBACK) : 0u) << c.host;
        EXPECT_EQ(reach.onlyPeer, c.onlyPeer == nullptr ? 0u : Dotted(c.onlyPeer)) << c.host;
    }
    EXPECT_EQ(DebugServer_ReachFor(nullptr).listenAddress, htonl(INADDR_LOOPBACK));
}

// A server that takes one host alone refuses a debugger from any other address as a full server
// refuses, with a line on the error console, and lets that host log in. Shown on loopback, with
// 127.0.0.2 standing for the development host.
TEST_F(DebugServer, ARemoteDevelopmentHostAloneMayAttach) {
    const DebugServerReach reach{htonl(INADDR_LOOPBACK), Dotted("127.0.0.2")};
    DebugLink().port = FreePort();
    ASSERT_TRUE(DebugServer_Open(reach));
    const int32_t port = DebugLink().port;
    NetAddress bound{};
    ASSERT_EQ(Net_LocalAddress(DebugLink().server->server->listeningSocket->handle, &bound), 0);
    EXPECT_EQ(bound.ip, htonl(INADDR_LOOPBACK));
    console.Clear();

    LoopbackPeer local = ConnectFrom("127.0.0.1", port);
    EXPECT_EQ(Serve(local, 6), "VT:BYE");
    EXPECT_TRUE(local.ClosedByPeer());
    EXPECT_EQ(console.Take(&ErrorConsole), "Connection from 127.0.0.1 refused: only 127.0.0.2 may connect\n");
    EXPECT_FALSE(Debug_IsConnected());

    LoopbackPeer host = ConnectFrom("127.0.0.2", port);
    EXPECT_EQ(Serve(host, 18), kGreeting);
    host.Send(Login());
    EXPECT_EQ(Serve(host, 12), LoginReply());
    EXPECT_TRUE(Debug_IsConnected());
}

// A loopback "debugIP" keeps the server on loopback.
TEST_F(DebugServer, ALoopbackDevelopmentHostKeepsTheServerOnLoopback) {
    Debugger_SetHost("127.0.0.1");
    Open();
    NetAddress bound{};
    ASSERT_EQ(Net_LocalAddress(DebugLink().server->server->listeningSocket->handle, &bound), 0);
    EXPECT_EQ(bound.ip, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(DebugLink().server->server->onlyPeer, 0u);
}

// The port and the next three are held: the fifth attempt opens, and the port stays raised.
TEST_F(DebugServer, EachBusyPortRaisesThePort) {
    std::vector<int> held;
    int32_t base = 0;
    for (int tries = 0; tries < 20 && held.empty(); ++tries) {
        base = FreePort();
        for (int32_t i = 0; i < 4; ++i) {
            int fd = HoldPort(base + i);
            if (fd < 0) break;
            held.push_back(fd);
        }
        int spare = held.size() == 4 ? HoldPort(base + 4) : -1;
        if (spare < 0) {
            for (int fd : held) close(fd);
            held.clear();
            continue;
        }
        close(spare);
    }
    ASSERT_EQ(held.size(), 4u) << "no five free ports in a row on loopback";
    console.Clear();
    DebugLink().port = base;
    EXPECT_TRUE(DbgServer());
    std::string expected;
    for (int32_t i = 0; i <= 4; ++i) expected += "Creating Debugger server port:" + std::to_string(base + i) + "\n";
    expected += "[DbgServer]" + std::to_string(base + 4) + "\n";
    EXPECT_EQ(console.Take(&ErrorConsole), expected);
    EXPECT_EQ(DebugLink().port, base + 4);
    for (int fd : held) close(fd);
}

// A debugger logs in, its requests are answered in order however the stream cuts them, a second
// one is refused meanwhile, and leaving lets the game run.
TEST_F(DebugServer, ADebuggerLogsInIsAnsweredAndLeaves) {
    const int32_t port = Open();
    console.Clear();
    LoopbackPeer debugger = Attach(port);
    EXPECT_EQ(console.Take(&ErrorConsole), "Debugger connected\n");

    LoopbackPeer second = LoopbackPeer::Connect(port);
    EXPECT_EQ(Serve(second, 6), "VT:BYE");
    EXPECT_TRUE(second.ClosedByPeer());

    debugger.Send(DebugRequestOf(15));
    EXPECT_EQ(Serve(debugger, 16), PickedReply());

    // One record in three writes, then two records in one write.
    const std::string request = DebugRequestOf(15);
    debugger.Send(request.substr(0, 3));
    ServeIdle();
    debugger.Send(request.substr(3, 9));
    ServeIdle();
    debugger.Send(request.substr(12));
    EXPECT_EQ(Serve(debugger, 16), PickedReply());
    debugger.Send(DebugRequestOf(15) + Words({DEBUG_PACKET_MAGIC, 44, 28, 19, 2, 15, 15}));
    EXPECT_EQ(Serve(debugger, 48), PickedReply() + Words({DEBUG_PACKET_MAGIC, 32, 19, 2, 15, 0xFFFFFFFFu, 15,
                                                          0xFFFFFFFFu}));

    debugger.Send(DebugRequestOf(3));
    ServeIdle();
    EXPECT_TRUE(Debugger_IsPaused());
    console.Clear();
    debugger.Close();
    ServeIdle();
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_FALSE(Debugger_IsPaused()) << "a debugger that leaves lets the game run";
    EXPECT_EQ(console.Take(&ErrorConsole), "Debugger disconnected\n");

    // The server stays open for the next debugger.
    LoopbackPeer next = Attach(port);
    next.Send(DebugRequestOf(15));
    EXPECT_EQ(Serve(next, 16), PickedReply());

    // Closing the server (shut-down) lets go of the attached debugger too.
    DebugServer_Close();
    EXPECT_TRUE(next.ClosedByPeer());
}

// The login reaches the debugger's server as TCP hands it over: in two halves or a byte at a time,
// each piece read apart, it is gathered until whole and the debugger attaches. (The first piece
// was taken as the whole login and the connection dropped.)
TEST_F(DebugServer, ALoginInPiecesAttaches) {
    const int32_t port = Open();
    const std::vector<size_t> splits[] = {{8, 8}, std::vector<size_t>(16, 1)};
    for (const std::vector<size_t>& pieces : splits) {
        SCOPED_TRACE(pieces.size());
        LoopbackPeer debugger = LoopbackPeer::Connect(port);
        ASSERT_EQ(Serve(debugger, 18), kGreeting);
        const cvServer* server = DebugLink().server->server;
        EXPECT_EQ(SendInPieces(debugger, Login(), pieces, [server] { return ServeClientOf(server, TickDebugger); }),
                  pieces.size());
        EXPECT_EQ(Serve(debugger, 12), LoginReply());
        EXPECT_TRUE(Debug_IsConnected());
        debugger.Send(DebugRequestOf(15));
        EXPECT_EQ(Serve(debugger, 16), PickedReply());
        debugger.Close();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (Debug_IsConnected() && std::chrono::steady_clock::now() < end) DebugServer_WaitAndServe(5);
        EXPECT_FALSE(Debug_IsConnected()) << "the place is free for the next case";
    }
}

// The quit command keeps the server while the debugger is attached; it closes once it leaves.
TEST_F(DebugServer, QuitClosesTheServerOnceTheDebuggerLeaves) {
    const int32_t port = Open();
    LoopbackPeer debugger = Attach(port);
    debugger.Send(DebugRequestOf(20));
    ServeIdle();
    EXPECT_TRUE(DebugLink().quitRequested);
    EXPECT_NE(DebugLink().server, nullptr);
    console.Clear();
    debugger.Close();
    ServeIdle();
    EXPECT_EQ(DebugLink().server, nullptr);
    EXPECT_EQ(console.Take(&ErrorConsole), "Debugger disconnected\nKilling debug server\n");
    EXPECT_FALSE(DebugLink().quitRequested);
    TickDebugger(); // inert from here
}

// The ping goes to the development host at most every half second, 20 bytes (the engine's header
// and "VTS:Ping"), and stops for good at the first login.
TEST_F(DebugServer, PingsUntilTheFirstLogin) {
    LoopbackDatagrams host;
    Debugger_SetHost("127.0.0.1");
    Debugger_SetHostPort(host.Port());
    FakeTimer clock(0, 0);
    const int32_t port = Open();
    DebuggerCreateIPSocket();
    ASSERT_GE(DebugLink().pingSocket, 0);
    const std::string ping = Words({PACKET_MAGIC, PACKET_HEADER_SIZE, 8}) + "VTS:Ping";

    clock.now += 501000000; // past the first half second
    TickDebugger();
    // The host hears only the ping's socket, bound by now.
    NetAddress pingFrom{};
    ASSERT_EQ(Net_LocalAddress(SocketTable_Socket(DebugLink().pingSocket)->handle, &pingFrom), 0);
    ASSERT_NE(pingFrom.port, 0);
    host.OnlyFrom(pingFrom.port);
    EXPECT_EQ(host.Receive(nullptr, 1000), ping);
    struct Step {
        int64_t advanceMicroseconds;
        bool pings;
    };
    const Step steps[] = {{250000, false}, {250000, false}, {1, true}, {499999, false}, {2, true}};
    for (const Step& step : steps) {
        clock.now += step.advanceMicroseconds * 1000;
        TickDebugger();
        EXPECT_EQ(host.Receive(nullptr, step.pings ? 1000 : 20), step.pings ? ping : "") << step.advanceMicroseconds;
    }

    LoopbackPeer debugger = LoopbackPeer::Connect(port);
    for (int i = 0; i < 200 && !Debug_IsConnected(); ++i) {
        TickDebugger();
        debugger.Receive(18, 2);
        if (i == 0) debugger.Send(Login());
    }
    ASSERT_TRUE(Debug_IsConnected());
    EXPECT_EQ(DebugLink().pingSocket, -1);
    while (!host.Receive(nullptr, 20).empty()) {
    }
    clock.now += 2000000000LL;
    TickDebugger();
    EXPECT_EQ(host.Receive(nullptr, 50), "") << "no ping after a login";
}

// The debugger's one place is held by a connection that never logs in only for the connect
// timeout: past it, the connection is dropped and a debugger can attach. (A connection that read
// the greeting and said nothing kept every debugger out for as long as it stayed.)
TEST_F(DebugServer, AConnectionThatNeverLogsInGivesThePlaceBackAfterTheConnectTimeout) {
    FakeTimer clock(0, 0);
    const int32_t port = Open();
    LoopbackPeer idle = LoopbackPeer::Connect(port);
    EXPECT_EQ(Serve(idle, 18), kGreeting);
    LoopbackPeer refused = LoopbackPeer::Connect(port);
    EXPECT_EQ(Serve(refused, 6), "VT:BYE") << "the one place is taken";

    clock.now += 50'000'000'000LL;
    ServeIdle();
    EXPECT_FALSE(idle.ClosedByPeer(20)) << "not past the timeout yet";
    console.Clear();
    clock.now += 1'000'000;
    ServeIdle();
    EXPECT_TRUE(idle.ClosedByPeer());
    EXPECT_EQ(console.Take(&OutputConsole), "ERROR: login failed (none came within 50000 ms)\n");
    EXPECT_FALSE(Debug_IsConnected());

    console.Clear();
    LoopbackPeer debugger = Attach(port);
    EXPECT_EQ(console.Take(&ErrorConsole), "Debugger connected\n");
    clock.now += 60'000'000'000LL;
    ServeIdle();
    EXPECT_TRUE(Debug_IsConnected()) << "a debugger that logged in has no limit";
}

// Waiting for the debugger ends at the first service that finds the game running.
TEST_F(DebugServer, WaitingEndsOnceTheGameRuns) {
    Open();
    DebugLink().waitingForDebugger = true;
    Debugger_SetPaused(true);
    TickDebugger();
    EXPECT_TRUE(DebugLink().waitingForDebugger);
    Debugger_SetPaused(false);
    TickDebugger();
    EXPECT_FALSE(DebugLink().waitingForDebugger);
}

} // namespace
