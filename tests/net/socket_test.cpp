/*
 * Checks the engine's own sockets through the script functions a game calls, against peers,
 * listeners and datagram sockets that the test holds on loopback. A typical test creates a socket
 * by kind, connects it with ConnectRaw, moves bytes through the accepted peer and reads the
 * outcome from the events that Pump or PumpUntil returns. The rest covers the edges: the limits of
 * the shared id table, script errors, connects that fail or run out of time, peers that vanish,
 * and the clean-up when the package goes. Several tests wait in real time, so their bounds leave
 * room for a slow machine.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "game/lifecycle.h"
#include "net/builtins_network.h"
#include "net/socket.h"
#include "net/socket_table.h"
#include "support/loopback_net.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"

namespace {

using SocketObject = NetTest;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A raw connect of an engine TCP socket to a listener the test holds; the accepted peer.
LoopbackPeer ConnectRaw(int32_t id, LoopbackListener& listener) {
    // One thread can do both steps because the kernel completes the handshake from the listener's
    // backlog before Accept is called. A failed connect is recorded without stopping the test,
    // since the function has to return a peer; callers check its descriptor where it matters.
    EXPECT_EQ(NetReal("network_connect_raw", {Number(id), String("127.0.0.1"), Number(listener.Port())}), 0);
    return listener.Accept();
}

TEST_F(SocketObject, RawBytesFromAPeerArriveAsOneEventPerPoll) {
    LoopbackListener listener;
    const int32_t id = static_cast<int32_t>(NetReal("network_create_socket", {Number(0)}));
    ASSERT_EQ(id, 0);
    LoopbackPeer peer = ConnectRaw(id, listener);
    ASSERT_GE(peer.Fd(), 0);

    peer.Send("hello ");
    peer.Send("world");
    // Gives both sends time to reach the engine's socket. A pump between them would see "hello "
    // alone and raise two events.
    usleep(20000);
    std::vector<NetEvent> events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u) << "both sends are read in one poll";
    const NetEvent& event = events[0];
    EXPECT_EQ(event.Real("type"), 3);
    EXPECT_EQ(event.Real("id"), id);
    EXPECT_EQ(event.bytes, "hello world");
    EXPECT_EQ(event.Real("size"), 11);
    EXPECT_EQ(event.texts.at("ip"), "127.0.0.1");
    // For a socket that connected out, the event's port is the remote one, here the listener's.
    EXPECT_EQ(event.Real("port"), listener.Port());
    EXPECT_FALSE(event.Has("message_type")) << "plain TCP data carries no message type";
    EXPECT_TRUE(Pump().empty()) << "nothing more arrived";
}

// A peer that has far more waiting than one update reads, on either kind of plain stream: each
// update takes at most 256 KiB (the socket's buffer never grows past that), and every byte still
// arrives, in order, over the updates that follow.
TEST_F(SocketObject, AnUpdateReadsAtMostItsShareOfAFastStream) {
    constexpr int32_t kShare = 262144;
    // 2 MiB is eight shares of 256 KiB, so the stream needs at least eight updates.
    constexpr size_t kSent = 2u << 20;
    std::string sent(kSent, '\0');
    // The letters repeat every 26 bytes, and the i / 4099 term shifts them by one after each 4099
    // bytes, so a lost or swapped block shows up. For example, byte 0 is 'a' and byte 1 is 'h';
    // byte 4099 is 'q', where the plain pattern would give 'p'.
    for (size_t i = 0; i < kSent; ++i) sent[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
    for (const int32_t kind : {0, 3}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        LoopbackListener listener;
        const int32_t id = static_cast<int32_t>(NetReal("network_create_socket", {Number(kind)}));
        ASSERT_GE(id, 0);
        LoopbackPeer peer = ConnectRaw(id, listener);
        ASSERT_GE(peer.Fd(), 0);
        cvSocket* socket = SocketTable_Socket(id);
        ASSERT_NE(socket, nullptr);
        // Room in the kernel for all of it, so that an update could find it all waiting at once.
        const int room = 8 << 20;
        setsockopt(socket->handle, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        // The sender needs a thread of its own: a 2 MiB send may block until the engine reads, and
        // the reading is done by this thread.
        std::thread sender([&peer, &sent] { peer.Send(sent); });
        int waiting = 0;
        // FIONREAD gives the bytes queued in the kernel. The loop waits up to about 2 s for four
        // shares (1048576 bytes) and not for the whole stream, because the system may grant less
        // receive room than was asked for. Without this backlog, a short first read would prove
        // nothing about the limit.
        for (int i = 0; i < 400 && waiting < 4 * kShare; ++i) {
            usleep(5000);
            ioctl(socket->handle, FIONREAD, &waiting);
        }
        ASSERT_GE(waiting, 4 * kShare) << "the kernel holds several updates' worth";

        std::string received;
        std::vector<NetEvent> first = Pump();
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].bytes.size(), static_cast<size_t>(kShare)) << "one update, one share";
        received += first[0].bytes;
        const auto start = std::chrono::steady_clock::now();
        // The 10 s limit turns a stalled stream into a failed comparison instead of an endless
        // loop.
        while (received.size() < kSent && Seconds(start) < 10) {
            for (const NetEvent& event : Pump()) {
                EXPECT_LE(event.bytes.size(), static_cast<size_t>(kShare));
                received += event.bytes;
            }
            EXPECT_LE(socket->receiveBuffer.size(), static_cast<size_t>(kShare));
        }
        sender.join();
        EXPECT_EQ(received.size(), kSent);
        EXPECT_TRUE(received == sent) << "every byte, in order";
        NetCall("network_destroy", {Number(id)});
    }
}

TEST_F(SocketObject, ADataEventsBufferIsGoneAfterTheEvent) {
    LoopbackDatagrams peer;
    const int32_t id = static_cast<int32_t>(NetReal("network_create_socket_ext", {Number(1), Number(0)}));
    ASSERT_GE(id, 0);
    // Learn the port the system gave the engine's socket by having it send first.
    const int32_t buffer = BufferOf("12345");
    // The result is 5, the payload alone: a raw datagram carries no packet header.
    EXPECT_EQ(NetReal("network_send_udp_raw", {Number(id), String("localhost"), Number(peer.Port()), Number(buffer),
                                                       Number(5)}),
              5);
    int32_t enginePort = 0;
    EXPECT_EQ(peer.Receive(&enginePort), "12345");
    peer.SendTo(enginePort, "abcde");
    std::vector<NetEvent> events = PumpUntil(1);
    ASSERT_EQ(events.size(), 1u);
    // bufferAlive tells of the time of the event, while the lookup at the end runs after it.
    // Together they show that the buffer exists for the event and is freed afterwards, so a game
    // has to copy what it wants to keep.
    EXPECT_TRUE(events[0].bufferAlive);
    EXPECT_EQ(events[0].bytes, "abcde") << "the buffer holds exactly the payload";
    EXPECT_EQ(events[0].Real("port"), peer.Port()) << "the sender's port";
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(events[0].Real("buffer"))), nullptr);
}

TEST_F(SocketObject, ResolvingNames) {
    struct Case {
        const char* host;
        const char* dotted;
    } cases[] = {
        {"localhost", "127.0.0.1"},
        {"127.0.0.1", "127.0.0.1"},
        {"192.168.100.200", "192.168.100.200"},
        {"a..b", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        RValue result = NetCall("network_resolve", {String(c.host)});
        const char* text = RValue_GetText(&result);
        EXPECT_STREQ(text != nullptr ? text : "(none)", c.dotted) << c.host;
        RValue_Free(&result);
    }
}

TEST_F(SocketObject, TheTableHoldsOneThousandAndTwentyFourSocketsAndHandsOutTheLowestFreeId) {
    // Filling the table in order also proves the lowest-first rule, as each new id has to equal
    // the loop's counter.
    for (int32_t i = 0; i < SOCKET_TABLE_SIZE; ++i) ASSERT_EQ(Network_CreateSocket(0, false, 0), i);
    EXPECT_EQ(NetError("network_create_socket", {Number(0)}), "Cannot allocate any more sockets");
    EXPECT_EQ(NetError("network_create_server", {Number(0), Number(0), Number(4)}), "Cannot allocate anymore sockets");
    // With the rest of the table full, the freed slot is the one place left, so the next socket
    // must get exactly that id, in the middle or near the start.
    for (int32_t freed : {517, 3}) {
        NetCall("network_destroy", {Number(freed)});
        EXPECT_EQ(Network_CreateSocket(0, false, 0), freed);
    }
    console.Clear();
    // 1024 is one past the last valid id. Destroying it prints a console line and raises no script
    // error.
    NetCall("network_destroy", {Number(1024)});
    EXPECT_EQ(console.Output(), "FreeSocket: Specified socket 1024 invalid\n");
}

TEST_F(SocketObject, MisuseRaisesTheScriptErrors) {
    struct Case {
        const char* name;
        std::vector<double> arguments;
        const char* error;
    } cases[] = {
        {"network_create_socket", {2}, "Error: Bluetooth not yet implemented"},
        {"network_create_server", {0, 0, 1015}, "Maximum number of clients for server must be less than 1014 on this platform"},
        {"network_create_server", {0, 0, 0}, "Maximum number of clients for server cannot be less than 1"},
        {"network_create_server", {2, 0, 1}, "Error: Bluetooth not yet implemented"},
        {"network_create_server", {7, 0, 1}, "Error: WSS not yet implemented"},
        {"network_set_config", {9, 0}, "network_set_config : unknown parameter"},
    };
    for (const Case& c : cases) {
        std::vector<RValue> arguments;
        for (double a : c.arguments) arguments.push_back(Number(a));
        EXPECT_EQ(NetError(c.name, arguments), c.error) << c.name;
    }
    for (const char* name : {"network_connect", "network_connect_raw", "network_connect_async"}) {
        // Two different ways to be illegal: 5 lies inside the table but no socket was made there,
        // and -1 lies outside it.
        EXPECT_EQ(NetError(name, {Number(5), String("localhost"), Number(1)}), "Illegal socket index") << name;
        EXPECT_EQ(NetError(name, {Number(-1), String("localhost"), Number(1)}), "Illegal socket index") << name;
    }
    EXPECT_EQ(NetReal("network_create_server", {Number(3), Number(0), Number(1)}), -1) << "kind 3 has no server";
    EXPECT_EQ(NetReal("network_create_server", {Number(4), Number(0), Number(1)}), -1);
    // Nothing is left taken by the refusals.
    EXPECT_EQ(Network_CreateSocket(0, false, 0), 0);
}

TEST_F(SocketObject, AConnectToAPortNobodyListensOnFailsAtOnce) {
    int32_t closedPort;
    {
        LoopbackListener gone;
        // The listener lives just long enough to be given a port. Once it is closed at the end of
        // the block, nobody listens there and the kernel refuses a connect at once.
        closedPort = gone.Port();
    }
    const int32_t id = Network_CreateSocket(0, false, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NetReal("network_connect_raw", {Number(id), String("127.0.0.1"), Number(closedPort)}), -1);
    EXPECT_LT(Seconds(start), 1.0);
    EXPECT_NE(console.Output().find("Socket error connecting\n"), std::string::npos) << console.Output();
    // The second attempt uses the same id, so a failed connect leaves the socket in its slot.
    EXPECT_EQ(NetReal("network_connect_raw", {Number(id), String("a..b"), Number(closedPort)}), -1)
        << "a name that does not resolve";
}

// A listener whose backlog is full: the kernel drops further connection requests, so a connect
// neither succeeds nor fails until its time runs out.
struct FullListener {
    LoopbackListener listener{0};
    std::vector<int> fillers;
    bool Fill() {
        for (int i = 0; i < 16; ++i) {
            // Non-blocking, so that connect returns at once and the poll below decides whether the
            // handshake finished.
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in in{};
            in.sin_family = AF_INET;
            in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            in.sin_port = htons(static_cast<uint16_t>(listener.Port()));
            connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
            // Stored before the poll, so the destructor also closes the descriptor whose connect
            // is still pending. The fillers stay open until then to keep the backlog occupied.
            fillers.push_back(fd);
            pollfd entry{fd, POLLOUT, 0};
            // A completed connection becomes writable almost at once on loopback. Nothing within
            // 300 ms means that the kernel dropped the request, so the backlog is full; if 16
            // connects all finish, Fill gives up and returns false.
            if (poll(&entry, 1, 300) == 0) return true;
        }
        return false;
    }
    ~FullListener() {
        for (int fd : fillers) close(fd);
    }
};

TEST_F(SocketObject, AConnectTimeOutGivesUpAfterItsTime) {
    FullListener full;
    if (!full.Fill()) GTEST_SKIP() << "the kernel took every connection";
    // Sets the connect timeout to 2000 ms. The bounds of 1.8 and 3.5 s below allow for timer
    // rounding and a busy machine.
    NetCall("network_set_config", {Number(0), Number(2000)});
    const int32_t id = Network_CreateSocket(0, false, 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NetReal("network_connect", {Number(id), String("127.0.0.1"), Number(full.listener.Port())}), -1);
    const double waited = Seconds(start);
    EXPECT_GT(waited, 1.8);
    EXPECT_LT(waited, 3.5);
    EXPECT_NE(console.Output().find("Socket timeout connecting\n"), std::string::npos);

    start = std::chrono::steady_clock::now();
    // The asynchronous form returns the socket's id, not 0, and the result comes later as an event
    // of type 4. The same socket is used again after its first timeout.
    EXPECT_EQ(NetReal("network_connect_async", {Number(id), String("127.0.0.1"), Number(full.listener.Port())}), id);
    EXPECT_LT(Seconds(start), 0.5) << "the asynchronous form returns at once";
    std::vector<NetEvent> events = PumpUntil(1, 4000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_GT(Seconds(start), 1.8);
    EXPECT_EQ(events[0].Real("type"), 4);
    EXPECT_EQ(events[0].Real("succeeded"), 0);
    EXPECT_EQ(events[0].Real("socket"), id);
    EXPECT_EQ(events[0].Real("id"), id);
}

TEST_F(SocketObject, SendingToAPeerThatHasGoneDoesNotEndTheProcess) {
    LoopbackListener listener;
    const int32_t id = Network_CreateSocket(0, false, 0);
    {
        LoopbackPeer peer = ConnectRaw(id, listener);
        ASSERT_GE(peer.Fd(), 0);
    }
    const int32_t buffer = BufferOf(std::string(4096, 'x'));
    double last = 0;
    // The first send can still succeed, because the kernel learns that the peer is gone from the
    // answer to it. Later sends then fail, and by default such a write raises SIGPIPE, which would
    // end the whole test program.
    for (int i = 0; i < 20; ++i) {
        last = NetReal("network_send_raw", {Number(id), Number(buffer), Number(4096)});
        usleep(2000);
    }
    EXPECT_LT(last, 0) << "the reset is reported as a failed send";
    Pump();
}

TEST_F(SocketObject, ASendSizeLargerThanTheBufferIsCutToTheBuffer) {
    LoopbackListener listener;
    const int32_t id = Network_CreateSocket(0, false, 0);
    LoopbackPeer peer = ConnectRaw(id, listener);
    const int32_t buffer = Buffer_Create(8, BUFFER_FIXED, 1);
    EXPECT_EQ(NetReal("network_send_raw", {Number(id), Number(buffer), Number(1 << 20)}), 8);
    // The size is cut to the buffer's 8 bytes before the 12-byte header is added, which makes 20.
    // The peer then receives 8 + 20 = 28 bytes from the two sends.
    EXPECT_EQ(NetReal("network_send_packet", {Number(id), Number(buffer), Number(1 << 20)}), 20);
    EXPECT_EQ(peer.Receive(28).size(), 28u);
}

TEST_F(SocketObject, NoSocketOutlivesThePackage) {
    LoopbackListener listener;
    const int32_t id = Network_CreateSocket(0, false, 0);
    LoopbackPeer peer = ConnectRaw(id, listener);
    ASSERT_GE(Network_CreateServer(0, 0, 4, false), 0);
    Lifecycle_PackageGone();
    for (int32_t slot = 0; slot < SOCKET_TABLE_SIZE; ++slot) ASSERT_EQ(SocketTable_Slot(slot), nullptr) << slot;
    EXPECT_TRUE(peer.ClosedByPeer()) << "the engine's end of the connection was closed";
}

// A broadcast leaves the host's own network alone only inside a network namespace of the test's
// own, where loopback carries 255.255.255.255: the test starts itself again in one (unshare -rn)
// and skips where the system refuses it.
TEST_F(SocketObject, ABroadcastReachesAReceiverOnItsPort) {
    // The variable marks the inner run. Without it the test is the outer process, which starts
    // itself again and returns; the code after this block runs in the inner process alone.
    if (std::getenv("KESTLE_IN_NET_NAMESPACE") == nullptr) {
        const std::string setUp = "ip link set lo up && ip route add 255.255.255.255/32 dev lo";
        // A trial run of the same set-up. It keeps a system that forbids namespaces, which is a
        // skip, apart from a failure of the test inside one.
        if (std::system(("unshare -rn sh -c '" + setUp + "' >/dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << "no network namespace with a broadcast route here";
        // The filter has to match this test's name exactly, so a rename must change it too.
        // Otherwise the inner run would find no test to run.
        const std::string filter = "--gtest_filter=SocketObject.ABroadcastReachesAReceiverOnItsPort";
        char program[4096] = {};
        // readlink adds no terminating zero. The zero-filled array and the size reduced by one
        // keep the path terminated.
        ASSERT_GT(readlink("/proc/self/exe", program, sizeof program - 1), 0);
        const std::string command = "KESTLE_IN_NET_NAMESPACE=1 unshare -rn sh -c '" + setUp + " && exec \"" +
                                    std::string(program) + "\" " + filter + "' 2>&1";
        std::string output;
        FILE* child = popen(command.c_str(), "r");
        ASSERT_NE(child, nullptr);
        char chunk[512];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, child)) > 0;) output.append(chunk, n);
        EXPECT_EQ(pclose(child), 0) << output;
        // An exit code of 0 is not enough, since a run with no matching test or a skipped one also
        // ends with 0. The line with "1 test" proves that the test ran and passed.
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        return;
    }
    // A broadcast reaches only sockets bound to the wildcard address.
    const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(receiver, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the system choose, so the port has to be read back before the engine
    // can send to it.
    ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int32_t port = ntohs(address.sin_port);

    const int32_t id = static_cast<int32_t>(NetReal("network_create_socket_ext", {Number(1), Number(0)}));
    ASSERT_GE(id, 0);
    const int32_t buffer = BufferOf("to all");
    EXPECT_EQ(NetReal("network_send_broadcast", {Number(id), Number(port), Number(buffer), Number(6)}), 6)
        << "the bytes sent";
    // The wait is bounded, because recv on this blocking socket would hang if the broadcast never
    // came.
    pollfd waiting{receiver, POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 2000), 1) << "the broadcast came";
    char bytes[16] = {};
    // The array has room for more than 6 bytes, so a header in front of the payload would show in
    // the count.
    EXPECT_EQ(recv(receiver, bytes, sizeof bytes, 0), 6);
    EXPECT_EQ(std::string(bytes, 6), "to all");
    close(receiver);
}

} // namespace
