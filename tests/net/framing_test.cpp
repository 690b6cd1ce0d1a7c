/*
 * Checks how the network code cuts a byte stream into records and how its connections greet each
 * other. The RecordCutter tests feed CutRecords directly through CutInPieces, without a socket.
 * The Framing tests connect an engine socket over loopback to a peer the test plays, send chosen
 * bytes and pump the engine until events come out. Most of them use RawLink, which skips the
 * handshake; the handshake tests play the server's side step by step. A packet record is a 12-byte
 * header (signature, header size 12, payload length) followed by the payload, so 100 bytes of
 * payload make a record of 112.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/run/command_line_flags.h"
#include "net/builtins_network.h"
#include "net/packet_framing.h"
#include "net/socket.h"
#include "net/socket_table.h"
#include "net/wire_format.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/loopback_net.h"

namespace {

using Framing = NetTest;

// Records what the cutter hands on.
bool Collect(void* context, const uint8_t* record, int32_t length) {
    // The context is the vector CutInPieces passes along. Building the string from pointer and
    // length copies the bytes and keeps the zero bytes every packet header contains.
    static_cast<std::vector<std::string>*>(context)->emplace_back(reinterpret_cast<const char*>(record),
                                                                   static_cast<size_t>(length));
    return true;
}

// Feeds the stream in the given pieces, as separate reads would deliver it, and stores the outcome
// of the last call in "last". The pieces must not add up to more than the stream's size, as
// nothing here checks it.
std::vector<std::string> CutInPieces(const std::string& stream, const std::vector<size_t>& pieces, CutOutcome* last) {
    // One pending record serves all the calls: the unfinished bytes of one piece wait in it for
    // the next.
    PendingRecord pending;
    std::vector<std::string> records;
    size_t offset = 0;
    *last = CUT_DONE;
    for (size_t piece : pieces) {
        uint64_t bad = 0;
        *last = CutRecords(&pending, reinterpret_cast<const uint8_t*>(stream.data()) + offset, static_cast<int32_t>(piece),
                           Collect, &records, &bad);
        offset += piece;
        // After any other outcome the rest of the stream is not offered.
        if (*last != CUT_DONE) break;
    }
    return records;
}

// The stream is 112 + 18 = 130 bytes. The pieces split it inside the header (5, 7), at every
// header byte (twelve ones), right behind the header (12), one byte before the first record's end
// (111) and three bytes into the second header (115). All must give the same two records, headers
// included.
TEST(RecordCutter, ARecordSplitAnywhereIsCutWhole) {
    const std::string payload(100, 'p');
    const std::string stream = Framed(payload) + Framed("second");
    struct Case {
        std::vector<size_t> pieces;
    } cases[] = {
        {{stream.size()}},
        {{5, 7, 100, stream.size() - 112}},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, stream.size() - 12}},
        {{12, 50, 50, stream.size() - 112}},
        {{111, 1, 3, stream.size() - 115}},
        {{115, stream.size() - 115}},
    };
    for (const Case& c : cases) {
        CutOutcome outcome;
        std::vector<std::string> records = CutInPieces(stream, c.pieces, &outcome);
        EXPECT_EQ(outcome, CUT_DONE);
        ASSERT_EQ(records.size(), 2u) << c.pieces[0];
        EXPECT_EQ(records[0], Framed(payload));
        EXPECT_EQ(records[1], Framed("second"));
    }
}

TEST(RecordCutter, BytesThatCannotBeAHeaderPassAsTheyAre) {
    CutOutcome outcome;
    // Five bytes are fewer than a header, yet they are handed on at once: "h" cannot begin either
    // signature, so there is nothing to wait for.
    std::vector<std::string> records = CutInPieces("hello", {5}, &outcome);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], "hello");
    records = CutInPieces("plain text longer than a header", {31}, &outcome);
    ASSERT_EQ(records.size(), 1u);
}

// The third word is the payload's length in a packet but the whole record's size in a debugger
// request. Thus 0xFFFFFFFF and 64 MB are refused as too long, and 0 and 15 as smaller than the
// request's own 16-byte header. In the last case a good record comes first and the damage behind
// it must still be reported.
TEST(RecordCutter, HeadersNamingImpossibleLengthsAreDamage) {
    struct Case {
        std::string stream;
    } cases[] = {
        {Words({0xDEADC0DE, 12, 0xFFFFFFFF})},
        {Words({0xDEADC0DE, 12, 64u * 1024 * 1024})},
        {Words({0xBE11C0DE, 44, 0})},
        {Words({0xBE11C0DE, 44, 15})},
        {Framed("ok") + Words({0xBE11C0DE, 44, 0xFFFFFFF0})},
    };
    for (const Case& c : cases) {
        CutOutcome outcome;
        CutInPieces(c.stream, {c.stream.size()}, &outcome);
        EXPECT_EQ(outcome, CUT_DAMAGED);
    }
}

// A debugger request's header is 16 bytes (the 44 marks the record, it is no size): a request
// without a payload is a record, whole however the stream cuts it.
TEST(RecordCutter, DebuggerRecordsTakeSixteenBytesUp) {
    // The third word counts the whole record: four words make 16 bytes here, five make 20 below.
    const std::string pause = Words({0xBE11C0DE, 44, 16, 3});
    const std::string batch = Words({0xBE11C0DE, 44, 20, 19, 0});
    const std::string stream = pause + batch;
    CutOutcome outcome;
    // The first 3 bytes are only part of a header. The next 30 complete the first record and bring
    // 17 bytes of the second, its header and one byte more; the last 3 complete it.
    std::vector<std::string> records = CutInPieces(stream, {3, 30, 3}, &outcome);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], pause);
    EXPECT_EQ(records[1], batch);
    EXPECT_NE(outcome, CUT_DAMAGED);
}

// An engine socket connected raw to a listener the test holds: the peer writes the wire format.
struct RawLink {
    LoopbackListener listener;
    int32_t id = -1;
    LoopbackPeer peer;
    RawLink() {
        // The engine socket is not destroyed with the link, so tests that make several links
        // destroy each id themselves.
        id = static_cast<int32_t>(NetReal("network_create_socket", {Number(0)}));
        // The connect can succeed before Accept is called, because the system completes
        // connections to a listening socket by itself; one thread can therefore play both sides.
        // Only EXPECT checks work here, as gtest's ASSERT macros cannot be used in a constructor.
        EXPECT_EQ(NetReal("network_connect_raw", {Number(id), String("localhost"), Number(listener.Port())}), 0);
        peer = listener.Accept();
    }
};

TEST_F(Framing, APacketInThreePiecesAcrossThreeFramesIsOneEvent) {
    const std::string payload = [] {
        std::string bytes;
        // Includes zero bytes and bytes above 127, so a payload treated as text would come out
        // changed.
        for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i * 7);
        return bytes;
    }();
    const std::string record = Framed(payload);
    // The first piece ends inside the header (5), exactly behind it (12) or inside the payload
    // (40). For 5 the 112 bytes go out as 5, 53 and 54.
    for (size_t first : {5u, 12u, 40u}) {
        RawLink link;
        const size_t second = (record.size() - first) / 2;
        link.peer.Send(record.substr(0, first));
        // Gives the bytes time to arrive, so that an empty pump means the record is incomplete and
        // not that nothing was there to read.
        usleep(10000);
        EXPECT_TRUE(Pump().empty()) << first;
        link.peer.Send(record.substr(first, second));
        usleep(10000);
        EXPECT_TRUE(Pump().empty()) << first;
        link.peer.Send(record.substr(first + second));
        std::vector<NetEvent> events = PumpUntil(1);
        ASSERT_EQ(events.size(), 1u) << first;
        EXPECT_EQ(events[0].Real("size"), 100);
        EXPECT_EQ(events[0].bytes, payload);
        NetCall("network_destroy", {Number(link.id)});
    }
}

TEST_F(Framing, TwoPacketsInOneSegmentAreTwoEventsInOrder) {
    RawLink link;
    link.peer.Send(Framed("first") + Framed("second!"));
    std::vector<NetEvent> events = PumpUntil(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].bytes, "first");
    EXPECT_EQ(events[1].bytes, "second!");
}

// More than the receive buffer holds, arrived at once: a script socket's buffer (64 KB) and a
// server client's (4 KB) grow and every record comes whole and in order.
TEST_F(Framing, ABurstLargerThanTheReceiveBufferIsCutWhole) {
    std::vector<std::string> payloads;
    // With headers the burst is 95049 bytes, and the 70000-byte record alone exceeds either
    // buffer.
    for (size_t size : {1u, 70000u, 20000u, 5000u}) {
        std::string payload(size, '\0');
        // The fill starts from the size, so each payload begins with a different byte and swapped
        // or shifted records show up.
        for (size_t i = 0; i < size; ++i) payload[i] = static_cast<char>(i * 13 + size);
        payloads.push_back(payload);
    }
    std::string burst;
    for (const std::string& payload : payloads) burst += Framed(payload);
    for (bool serverClient : {false, true}) {
        // Optional because making a RawLink opens a connection, which the server case does not
        // want.
        std::optional<RawLink> link;
        int32_t server = -1;
        LoopbackPeer peer;
        if (serverClient) {
            server = Network_CreateServer(0, 0, 4, true);
            peer = LoopbackPeer::Connect(ServerPort(server));
            // Takes the connect event out of the way, or it would be counted among the burst's
            // events below.
            ASSERT_EQ(PumpUntil(1).size(), 1u) << "the raw server's connect event";
        } else {
            link.emplace();
        }
        (serverClient ? peer : link->peer).Send(burst);
        std::vector<NetEvent> events = PumpUntil(payloads.size());
        ASSERT_EQ(events.size(), payloads.size()) << serverClient;
        for (size_t i = 0; i < payloads.size(); ++i) {
            EXPECT_EQ(events[i].Real("size"), static_cast<double>(payloads[i].size())) << serverClient << " " << i;
            EXPECT_EQ(events[i].bytes, payloads[i]) << serverClient << " " << i;
        }
        NetCall("network_destroy", {Number(serverClient ? server : link->id)});
    }
}

TEST_F(Framing, AHostilePeerIsCutOffWithoutACrash) {
    // An impossible length closes the connection at once. A record that is merely unfinished, 13
    // of 1000 payload bytes or 8 of 12 header bytes, keeps it open, since the rest may still come.
    struct Case {
        std::string bytes;
        bool closes;
    } cases[] = {
        {Words({0xDEADC0DE, 12, 0xFFFFFFF0}) + "xx", true},
        {Words({0xBE11C0DE, 44, 0}), true},
        {Words({0xDEADC0DE, 12, 1000}) + "only a little", false},
        {Words({0xDEADC0DE, 12}), false},
    };
    for (const Case& c : cases) {
        RawLink link;
        link.peer.Send(c.bytes);
        usleep(10000);
        EXPECT_TRUE(PumpUntil(1, 100).empty());
        // The socket's entry stays in the table after the engine closes the connection; only its
        // handle becomes invalid, until network_destroy below.
        EXPECT_EQ(SocketTable_Socket(link.id)->handle == NET_INVALID, c.closes) << c.bytes.size();
        if (c.closes) {
            EXPECT_TRUE(link.peer.ClosedByPeer());
            EXPECT_NE(console.Output().find("closing the connection"), std::string::npos);
        }
        link.peer.Close();
        EXPECT_TRUE(PumpUntil(1, 50).empty()) << "a truncated record never becomes an event";
        NetCall("network_destroy", {Number(link.id)});
    }
}

TEST_F(Framing, SendPacketWritesTheHeaderInFront) {
    RawLink link;
    const int32_t buffer = BufferOf("payload!");
    // The answer counts the header too: 12 + 8 = 20.
    EXPECT_EQ(NetReal("network_send_packet", {Number(link.id), Number(buffer), Number(8)}), 20);
    EXPECT_EQ(link.peer.Receive(20), Framed("payload!"));
}

// A server played by the test, on its own thread while the engine waits in a synchronous connect.
std::string PlayServer(LoopbackListener* listener, std::string greeting, bool reply) {
    // Plays the steps in their order: greeting out, 16 bytes of login in, then the reply if
    // wanted. The reply's last word, 12, is its own size in bytes. Returns the login for the
    // caller to check.
    LoopbackPeer client = listener->Accept(5000);
    client.Send(greeting);
    std::string login = client.Receive(16, 3000);
    if (reply) client.Send(Words({REPLY_SIGNATURE_1, REPLY_SIGNATURE_2, 12}));
    // Holds the client open a little longer, so that the engine can finish its side before the
    // function returns.
    usleep(50000);
    return login;
}

TEST_F(Framing, TheHandshakeAgainstAPeerPlayingTheServer) {
    LoopbackListener listener;
    const int32_t id = static_cast<int32_t>(NetReal("network_create_socket", {Number(0)}));
    std::string login;
    // The length of 18 takes in the zero byte behind the 17 letters, which is part of the
    // greeting. The server needs its own thread because network_connect returns only when the
    // handshake is over.
    std::thread server([&] { login = PlayServer(&listener, std::string("VT:Vorsil-Connect", 18), true); });
    EXPECT_EQ(NetReal("network_connect", {Number(id), String("127.0.0.1"), Number(listener.Port())}), 0);
    // The thread writes "login", so it may be read only after the join.
    server.join();
    EXPECT_EQ(login.substr(0, 12), Words({LOGIN_SIGNATURE_1, LOGIN_SIGNATURE_2, 16}));
    EXPECT_EQ(login.size(), 16u);
    EXPECT_NE(console.Output().find("Socket(0): Handshake completed.\n"), std::string::npos) << console.Output();
}

TEST_F(Framing, AnotherGreetingFailsTheHandshake) {
    LoopbackListener listener;
    const int32_t id = static_cast<int32_t>(NetReal("network_create_socket", {Number(0)}));
    // Has the same 18 bytes and the same "VT:" start as the accepted greeting, so the refusal
    // rests on the rest of the text and not on the length.
    std::thread server([&] { PlayServer(&listener, std::string("VT:Someone-Else!!\0", 18), false); });
    EXPECT_EQ(NetReal("network_connect", {Number(id), String("127.0.0.1"), Number(listener.Port())}), -1);
    server.join();
    EXPECT_NE(console.Output().find("Socket(0): Handshake step 1 failed (format mismatch).\n"), std::string::npos);
}

TEST_F(Framing, AnAsynchronousHandshakeReportsItsOutcome) {
    LoopbackListener listener;
    const int32_t id = static_cast<int32_t>(NetReal("network_create_socket", {Number(0)}));
    // Answers the socket's id without waiting for the handshake, which lets the test play the
    // server on the same thread.
    EXPECT_EQ(NetReal("network_connect_async", {Number(id), String("127.0.0.1"), Number(listener.Port())}), id);
    LoopbackPeer client = listener.Accept();
    EXPECT_TRUE(PumpUntil(1, 100).empty()) << "no outcome before the handshake";
    client.Send(std::string("VT:Vorsil-Connect", 18));
    // The greeting alone is no outcome yet: the event waits for the server's reply.
    EXPECT_TRUE(PumpUntil(1, 100).empty());
    EXPECT_EQ(client.Receive(16).size(), 16u);
    // Reply and first packet go out in one send, so the engine may read both at once and must keep
    // what follows the 12 bytes of reply.
    client.Send(Words({REPLY_SIGNATURE_1, REPLY_SIGNATURE_2, 12}) + Framed("after"));
    std::vector<NetEvent> events = PumpUntil(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Real("type"), 4);
    EXPECT_EQ(events[0].Real("succeeded"), 1);
    EXPECT_EQ(events[0].texts.at("ip"), "127.0.0.1");
    EXPECT_EQ(events[1].Real("type"), 3);
    EXPECT_EQ(events[1].bytes, "after") << "bytes behind the reply are the first record";
}

TEST_F(Framing, TheNetworkTraceDumpsEveryRecord) {
    const bool saved = g_CommandLine.networkDebug;
    g_CommandLine.networkDebug = true;
    RawLink link;
    link.peer.Send(Framed("AB-7"));
    PumpUntil(1);
    // The flag is global, so it is put back before the check and later tests run without the
    // trace.
    g_CommandLine.networkDebug = saved;
    // The numbers stand with their lowest byte first: signature 0xDEADC0DE, 12, payload length 4,
    // then "AB-7". The right-hand column shows a dot for "-" as well as for the unprintable bytes.
    EXPECT_NE(console.Output().find("RCV : 00000000 ::  de c0 ad de 0c 00 00 00 04 00 00 00 41 42 2d 37\t . . . . . . . . . . . . A B . 7\n"),
              std::string::npos)
        << console.Output();
}

} // namespace
