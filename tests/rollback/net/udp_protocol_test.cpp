// The peer endpoint on loopback: against a peer that writes and reads the wire bytes by hand, and
// two endpoints against each other, on the core's manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/net_layer.h"
#include "rollback/core/rollback_clock.h"
#include "rollback/core/rollback_log.h"
#include "rollback/net/frame_inputs.h"
#include "rollback/net/hand_peer.h"
#include "rollback/net/log_lines.h"
#include "rollback/net/udp_protocol.h"
#include "rollback/net/wire_bytes.h"
#include "support/loopback_net.h"
#include "support/scoped_environment.h"

namespace {

using ProtoEvent = UdpProtocolEvent;

// SetUp puts the manual clock here and it moves only through Advance, so absolute times on the
// wire can be predicted: a quality report sent 1,001 ms into a test carries 101001.
constexpr uint32_t kProtocolClockStart = 100000;

using ProtocolLog = RollbackLogLines;

// A transport and an endpoint on their own poll list, the transport routing to the endpoint as a
// backend does. A test may lose or repeat datagrams on their way in.
struct EndpointNode : Udp::Callbacks {
    // Declared before the transport and the endpoint, which both register in it, so it is
    // destroyed after them: members go in reverse order of declaration.
    PollList list;
    Udp udp;
    std::unique_ptr<UdpProtocol> ep;
    uint16_t port = 0;
    ConnectStatus status[4] = {ConnectStatus::Reset(), ConnectStatus::Reset(), ConnectStatus::Reset(), ConnectStatus::Reset()};
    // Counts the datagrams the endpoint claimed, lost ones included, so dropEvery = 4 loses the
    // 4th, 8th, 12th and so on. Zero in either setting below turns it off.
    int received = 0;
    int dropEvery = 0;
    int repeatEvery = 0;

    // Port 0 lets the system choose a free port, which is then read back so that a peer can be
    // told where to send. The transport joins the poll list here, ahead of the endpoint, which
    // joins later in Connect.
    EndpointNode() : ep(std::make_unique<UdpProtocol>()) {
        udp.Init(0, &list, this);
        NetAddress local{};
        EXPECT_EQ(Net_LocalAddress(static_cast<UdpSocket*>(udp.backend())->handle(), &local), 0);
        port = local.port;
    }
    // With the defaults the endpoint recognises its peer by address alone. A session value other
    // than 0 makes it a relayed one, which also wants its queue number in the first byte of a
    // datagram.
    void Connect(uint16_t peerPort, uint32_t sessionValue = 0, int32_t queue = 1) {
        ep->Init(&udp, &list, queue, Net_Loopback(), peerPort, status, sessionValue);
    }
    // To a peer written by hand, which from then on hears only this node.
    void Connect(HandPeer& peer) {
        peer.socket.OnlyFrom(port);
        Connect(static_cast<uint16_t>(peer.socket.Port()));
    }
    // Unclaimed datagrams leave before the count, so stray traffic does not shift which ones are
    // lost or repeated. A repeat hands over the same bytes again, and so the same sequence number,
    // as a line that duplicates a datagram would.
    void OnMessage(const NetAddress& from, const uint8_t* bytes, int32_t length) override {
        if (!ep->HandlesMsg(from, bytes, length)) return;
        received++;
        if (dropEvery > 0 && received % dropEvery == 0) return;
        ep->OnMsg(bytes, length);
        if (repeatEvery > 0 && received % repeatEvery == 0) ep->OnMsg(bytes, length);
    }
    void OnRelayMessage(const NetAddress&, const UdpRelayMsg&, int32_t) override {}
    void Poll() { PollSinks(list); }
    // Empties the endpoint's queue, so a result holds what was raised since the previous call.
    // Tests also call it just to discard events before the part they measure.
    std::vector<ProtoEvent> Events() {
        std::vector<ProtoEvent> events;
        ProtoEvent event;
        while (ep->GetEvent(&event)) events.push_back(event);
        return events;
    }
};

class UdpProtocolTest : public ::testing::Test {
protected:
    // The clock is global state outside the fixture, so TearDown must give it back; otherwise
    // later tests in the same process would run on time that stands still.
    void SetUp() override { Rollback_SetManualClock(kProtocolClockStart); }
    void TearDown() override { Rollback_UseSystemClock(); }
    static void Advance(uint32_t ms) { Rollback_AdvanceManualClock(ms); }

    // Answers the endpoint's five sync requests; the last reply carries the peer's magic.
    static void Handshake(EndpointNode& node, HandPeer& peer) {
        node.ep->Synchronize();
        // One request is outstanding at a time: the poll that takes a matching reply sends the
        // next request, which the following round drains. The value at offset 12 must be echoed
        // for the reply to count.
        for (int round = 0; round < 5; round++) {
            const auto requests = HandPeer::OfType(peer.Drain(), 1);
            // A fatal assertion in a helper returns from the helper only. The calling test goes
            // on, so a failed handshake may show up as further failures there.
            ASSERT_EQ(requests.size(), 1u) << "round " << round;
            peer.Send(node.port, peer.SyncReply(WireU32(requests[0], 12), round == 4 ? peer.magic : 0x1111));
            node.Poll();
        }
        ASSERT_TRUE(node.ep->IsRunning());
        // Drops the handshake's events and whatever the endpoint has sent by now, so that a test
        // starts with both queues empty and can count from there.
        node.Events();
        peer.Drain();
    }
    static void Connected(EndpointNode& node, HandPeer& peer) {
        node.Connect(peer);
        Handshake(node, peer);
    }
};

TEST_F(UdpProtocolTest, FiveAnsweredRequestsSynchronize) {
    ProtocolLog log;
    EndpointNode node;
    HandPeer peer;
    node.Connect(peer);
    EXPECT_NE(node.ep->magic_number(), 0);
    ASSERT_EQ(node.list.size(), 2u);
    EXPECT_EQ(node.list[1], node.ep.get());
    node.ep->Synchronize();
    // The peer's magic may differ from reply to reply while synchronizing. The endpoint keeps the
    // one in the fifth reply, which is why remote_magic_number must be 0xBEEF at the end.
    std::vector<uint16_t> magics = {0x1001, 0x1002, 0x1003, 0x1004, 0xBEEF};
    for (size_t round = 0; round < magics.size(); round++) {
        const auto got = peer.Drain();
        ASSERT_EQ(got.size(), 1u);
        const std::string& request = got[0];
        ASSERT_EQ(request.size(), 19u);
        EXPECT_EQ(WireType(request), 1);
        EXPECT_EQ(WireU16(request, 5), node.ep->magic_number());
        // Sequence numbers start at 0 and go up by one for each datagram sent. Nothing but
        // requests leaves the endpoint here, so the number equals the round, which also shows that
        // a wrong reply triggers no extra send.
        EXPECT_EQ(WireU16(request, 7), round);
        // The random value fits in 16 bits, so setting bit 16 below makes a value that cannot
        // match the request, whatever was drawn.
        EXPECT_LE(WireU32(request, 12), 0xFFFFu);
        // A reply to another request changes nothing.
        peer.Send(node.port, peer.SyncReply(WireU32(request, 12) ^ 0x10000, magics[round]));
        node.Poll();
        EXPECT_TRUE(node.Events().empty());
        peer.Send(node.port, peer.SyncReply(WireU32(request, 12), magics[round]));
        node.Poll();
        const auto events = node.Events();
        // The first matching reply raises two events, Connected ahead of the first progress count.
        // Rounds 1 to 3 report counts 2 to 4, and the fifth reply raises Synchronized in place of
        // a count of 5.
        if (round == 0) {
            ASSERT_EQ(events.size(), 2u);
            EXPECT_EQ(events[0].type, ProtoEvent::Connected);
            EXPECT_EQ(events[1].type, ProtoEvent::Synchronizing);
            EXPECT_EQ(events[1].u.synchronizing.count, 1);
            EXPECT_EQ(events[1].u.synchronizing.total, 5);
        } else if (round < 4) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].type, ProtoEvent::Synchronizing);
            EXPECT_EQ(events[0].u.synchronizing.count, static_cast<int32_t>(round + 1));
        } else {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].type, ProtoEvent::Synchronized);
        }
    }
    EXPECT_TRUE(node.ep->IsRunning());
    EXPECT_EQ(node.ep->remote_magic_number(), 0xBEEF);
    // One line for each round's mismatched reply; the matching ones log nothing of the kind.
    EXPECT_EQ(log.Count("Keep looking"), 5);
    EXPECT_EQ(log.Count("Synchronized!"), 1);
    EXPECT_EQ(log.Count("Queuing event (event: Synchronized)."), 1);
    // A late reply once running is ignored.
    peer.Send(node.port, peer.SyncReply(1, 0xBEEF));
    // No event is checked here, only the log: by now the endpoint is running, and the state
    // decides before the echoed value is looked at.
    node.Poll();
    EXPECT_EQ(log.Count("Ignoring SyncReply while not synching."), 1);
}

TEST_F(UdpProtocolTest, AReceivedSyncRequestPromptsOneImmediateRequest) {
    EndpointNode node;
    HandPeer peer;
    node.Connect(peer);
    node.ep->Synchronize();
    ASSERT_EQ(HandPeer::OfType(peer.Drain(), 1).size(), 1u);
    node.Poll();
    EXPECT_TRUE(peer.Drain().empty()) << "inside the retry interval";

    // A sync request written by hand: type 1, 19 bytes, with the value 4242 in four bytes at
    // offset 12. The endpoint must send that value back in a reply of type 2.
    peer.Send(node.port, AsString(WireHeader(19, 1, peer.magic, peer.seq++).Put(12, 4242, 4)));
    node.Poll();
    auto got = peer.Drain();
    // The order matters to the checks: the reply to the peer goes out first, then the endpoint's
    // own request, which does not wait for the retry interval.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(WireType(got[0]), 2);
    EXPECT_EQ(WireU32(got[0], 12), 4242u);
    EXPECT_EQ(WireType(got[1]), 1) << "our own request at once";

    peer.Send(node.port, AsString(WireHeader(19, 1, peer.magic, peer.seq++).Put(12, 7, 4)));
    node.Poll();
    got = peer.Drain();
    ASSERT_EQ(got.size(), 1u) << "only the first request after Synchronize hurries ours";
    EXPECT_EQ(WireType(got[0]), 2);

    // The clock has not moved since Synchronize, so the first request and the hurried one were
    // sent at the same instant and the interval counts from there. The comparison is strict:
    // nothing at 2,000 ms, a request at 2,001.
    Advance(2000);
    node.Poll();
    EXPECT_TRUE(peer.Drain().empty());
    Advance(1);
    node.Poll();
    EXPECT_EQ(HandPeer::OfType(peer.Drain(), 1).size(), 1u) << "the retry after 2,000 ms";
}

TEST_F(UdpProtocolTest, PendingOutputIsResentAndSilenceGetsAKeepAlive) {
    EndpointNode node;
    HandPeer peer;
    Connected(node, peer);
    node.Poll();  // the first running poll sends the (empty) output and a quality report
    peer.Drain();
    node.ep->SendInput(FrameInput(0, 0, {0x05}));
    auto got = peer.Drain();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(WireType(got[0]), 3);
    EXPECT_EQ(WireU32(got[0], 32), 0u);
    // 0x05 sets bits 0 and 2. Against a reference of zero bits that is two changes of 10 bits, and
    // with the end bit 2 x 10 + 1 = 21.
    EXPECT_EQ(WireU16(got[0], 44), 21) << "two changes and the end bit";

    // No input from the peer: resent when more than 200 ms passed.
    Advance(200);
    node.Poll();
    EXPECT_TRUE(peer.Drain().empty());
    // At exactly 200 ms nothing is sent; one more millisecond does it. The resend starts at frame
    // 0 again, because the peer has acknowledged nothing.
    Advance(1);
    node.Poll();
    got = peer.Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(WireType(got[0]), 3);
    EXPECT_EQ(WireU32(got[0], 32), 0u);

    // The peer keeps sending inputs (so nothing is resent) but we send nothing: a keep-alive.
    int frame = 0;
    // Each input from the peer restarts the resend timer, while the endpoint's own last send stays
    // at the resend above. After four steps 4 x 50 = 200 ms have passed, which is not enough; the
    // fifth makes 250 and brings the keep-alive.
    for (int step = 0; step < 5; step++) {
        Advance(50);
        InputWire input;
        input.magic = peer.magic;
        input.seq = peer.seq++;
        input.startFrame = frame++;
        // One frame without changes: the bits stay as they were, but it is still a new frame and
        // raises an Input event, hence the five events counted at the end.
        input.frames = {{}};
        peer.Send(node.port, input.Bytes());
        node.Poll();
        got = peer.Drain();
        if (step < 4) {
            EXPECT_TRUE(got.empty()) << step;
        } else {
            ASSERT_EQ(got.size(), 1u);
            // Type 6 is the keep-alive, a bare header of 12 bytes.
            EXPECT_EQ(WireType(got[0]), 6);
            EXPECT_EQ(got[0].size(), 12u);
        }
    }
    EXPECT_EQ(node.Events().size(), 5u);
}

TEST_F(UdpProtocolTest, InputsDecodeAcrossGenerationsAndRepeatsAreSkipped) {
    ProtocolLog log;
    EndpointNode node;
    HandPeer peer;
    Connected(node, peer);
    // These outputs are there to be acknowledged: the ack fields of the steps below trim this
    // queue while their frames go the other way.
    for (int32_t f = 0; f < 4; f++) node.ep->SendInput(FrameInput(0, f, {static_cast<uint8_t>(f)}));
    ASSERT_EQ(node.ep->pending_output().size(), 4u);

    // The steps build on each other, since each decodes against the last frame received before it.
    // In the second step frames 0 and 1 are skipped and frame 2 clears bit 3 of 0x09, giving 0x01;
    // applying the skipped changes again would not be noticed by their frame numbers alone, so the
    // bits are compared too.
    struct Step {
        const char* what;
        int32_t generation, startFrame, ackFrame;
        // One list of (bit, value) changes per frame, each relative to the frame before it.
        std::vector<FrameChanges> frames;
        // The frames raised (generation, frame, byte).
        std::vector<std::vector<int32_t>> expected;
        // An acknowledgement releases the frames before the one it names and keeps that one. Of
        // frames 0 to 3, ack 1 leaves three, ack 3 leaves one, and ack 4 leaves none.
        size_t pendingAfter;
    };
    const Step steps[] = {
        {"two frames", 0, 0, 1, {{{3, 1}}, {{0, 1}}}, {{0, 0, 0x08}, {0, 1, 0x09}}, 3},
        {"a repeat and one new frame", 0, 0, 3, {{{3, 1}}, {{0, 1}}, {{3, 0}}}, {{0, 2, 0x01}}, 1},
        {"only repeats: no event, the ack applies", 0, 1, 4, {{{0, 1}}, {{3, 0}}}, {}, 0},
        {"a new generation decodes against zero bits", 10, 10, 4, {{{1, 1}}, {}}, {{10, 10, 0x02}, {10, 11, 0x02}}, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        InputWire input;
        input.magic = peer.magic;
        input.seq = peer.seq++;
        input.generation = step.generation;
        input.startFrame = step.startFrame;
        // The acknowledgement speaks of this side's outputs, which are all of generation 0, so it
        // stays 0 even when the peer's own inputs move to generation 10.
        input.ackGeneration = 0;
        input.ackFrame = step.ackFrame;
        input.frames = step.frames;
        peer.Send(node.port, input.Bytes());
        node.Poll();
        const auto events = node.Events();
        ASSERT_EQ(events.size(), step.expected.size());
        for (size_t i = 0; i < events.size(); i++) {
            EXPECT_EQ(events[i].type, ProtoEvent::Input);
            EXPECT_EQ(events[i].u.input.generation, step.expected[i][0]);
            EXPECT_EQ(events[i].u.input.frame, step.expected[i][1]);
            EXPECT_EQ(events[i].u.input.bits[0], step.expected[i][2]);
            EXPECT_EQ(events[i].u.input.size, 1);
        }
        EXPECT_EQ(node.ep->pending_output().size(), step.pendingAfter);
    }
    // Two repeats in the second step and two in the third. The frames of generation 10 are not
    // repeats and add nothing.
    EXPECT_EQ(log.Count("Skipping past frame:"), 4);
    // Our acknowledgement names the last frame received.
    node.ep->SendInputAck();
    const auto acks = HandPeer::OfType(peer.Drain(), 7);
    ASSERT_EQ(acks.size(), 1u);
    // The acknowledgement carries the generation at offset 12 and the frame at offset 16, both
    // from the last step.
    EXPECT_EQ(WireU32(acks[0], 12), 10u);
    EXPECT_EQ(WireU32(acks[0], 16), 11u);
}

TEST_F(UdpProtocolTest, ANewGenerationDropsOnlyTheOldFramesFromItOn) {
    ProtocolLog log;
    EndpointNode node;
    HandPeer peer;
    Connected(node, peer);
    // A generation takes the number of the frame it starts at. Starting 100 makes (50, 100)
    // obsolete, since (100, 100) replaces it, while frames 98 and 99 lie before the new start and
    // must still reach the peer.
    const std::pair<int32_t, int32_t> pending[] = {{50, 98}, {50, 99}, {50, 100}, {100, 100}};
    for (auto [generation, frame] : pending) node.ep->SendInput(FrameInput(generation, frame, {1}));
    node.ep->OnNewGeneration(100);
    std::vector<std::pair<int32_t, int32_t>> left;
    for (const GameInput& input : node.ep->pending_output()) left.emplace_back(input.generation, input.frame);
    EXPECT_EQ(left, (std::vector<std::pair<int32_t, int32_t>>{{50, 98}, {50, 99}, {100, 100}}));
    EXPECT_EQ(log.Count("Throwing away old generation pending output frame (50, 100)"), 1);
    EXPECT_EQ(log.Count("OnNewGeneration generation: 100."), 1);
}

TEST_F(UdpProtocolTest, SilenceInterruptsThenDisconnectsAndADatagramResumes) {
    EndpointNode node;
    HandPeer peer;
    Connected(node, peer);
    // Both limits are measured from the last datagram received and are strict: 750 ms is quiet and
    // 751 interrupts, 5,000 is quiet and 5,001 disconnects. The marks after each event show that
    // it is raised once and not at every later poll.
    node.ep->SetDisconnectTimeout(5000);
    node.ep->SetDisconnectNotifyStart(750);
    struct Mark {
        uint32_t at;
        std::vector<int32_t> events;
    };
    // Times since the last datagram received (the handshake's last reply).
    const Mark marks[] = {{750, {}}, {751, {ProtoEvent::NetworkInterrupted}}, {4000, {}}, {5000, {}}, {5001, {ProtoEvent::Disconnected}}, {9000, {}}};
    uint32_t elapsed = 0;
    for (const Mark& mark : marks) {
        Advance(mark.at - elapsed);
        elapsed = mark.at;
        node.Poll();
        std::vector<int32_t> types;
        for (const ProtoEvent& e : node.Events()) {
            types.push_back(e.type);
            if (e.type == ProtoEvent::NetworkInterrupted) {
                // The time left is worked out from the two settings, 5000 - 750, and not from the
                // moment of the poll, which came at 751 ms.
                EXPECT_EQ(e.u.network_interrupted.disconnect_timeout, 4250);
            }
        }
        EXPECT_EQ(types, mark.events) << mark.at;
    }
    // Raising Disconnected does not close the endpoint by itself. Until the backend calls
    // Disconnect it still reads datagrams, so a keep-alive brings NetworkResumed even after the
    // time-out.
    peer.Send(node.port, peer.Simple(6, 12));
    node.Poll();
    const auto events = node.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, ProtoEvent::NetworkResumed);
}

// Silence during the handshake. An endpoint that has heard its peer (replies to its requests, or
// the peer's own request) and then hears nothing for longer than the disconnect time-out raises
// Disconnected, once, as a running one does, without an interruption first (the handshake's
// retries are two seconds apart); it goes on asking until the backend disconnects it. Any datagram
// of the peer read whole counts as hearing it: a peer that runs already sends keep-alives of a
// magic this side's handshake has not taken yet, and is waited for while it does. One that has
// never heard its peer waits, however long, and so does one without a time-out.
TEST_F(UdpProtocolTest, SilenceAfterTheHandshakeBeganDisconnectsThePeer) {
    enum class Heard { Nothing, FourReplies, ARequest };
    struct Case {
        const char* what;
        Heard heard;
        int keepAlives; // one a second after the handshake's datagrams
        // Zero means no time-out: such an endpoint waits for as long as it is polled.
        uint32_t timeout;
        bool disconnects;
    };
    const Case cases[] = {
        {"never heard", Heard::Nothing, 0, 5000, false},
        {"four of five replies", Heard::FourReplies, 0, 5000, true},
        {"the peer's request", Heard::ARequest, 0, 5000, true},
        {"four replies, then a running peer's keep-alives", Heard::FourReplies, 10, 5000, true},
        {"four replies, no time-out", Heard::FourReplies, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndpointNode node;
        HandPeer peer;
        node.Connect(peer);
        node.ep->SetDisconnectTimeout(c.timeout);
        node.ep->SetDisconnectNotifyStart(750);
        node.ep->Synchronize();
        if (c.heard == Heard::FourReplies) {
            // Four replies leave the handshake one short, so the endpoint has heard its peer but
            // is not running. Their magic, 0x1111, is not the one the peer uses in its
            // keep-alives.
            for (int round = 0; round < 4; round++) {
                const auto requests = HandPeer::OfType(peer.Drain(), 1);
                ASSERT_EQ(requests.size(), 1u) << "round " << round;
                peer.Send(node.port, peer.SyncReply(WireU32(requests[0], 12), 0x1111));
                node.Poll();
            }
        } else if (c.heard == Heard::ARequest) {
            peer.Send(node.port, AsString(WireHeader(19, 1, peer.magic, peer.seq++).Put(12, 4242, 4)));
            node.Poll();
        }
        // Ten keep-alives a second apart span 10 s, twice the time-out. If they did not count as
        // hearing the peer, Disconnected would turn up in the check that follows.
        for (int i = 0; i < c.keepAlives; i++) {
            Advance(1000);
            peer.Send(node.port, peer.Simple(6, 12));
            node.Poll();
        }
        for (const ProtoEvent& e : node.Events()) EXPECT_NE(e.type, ProtoEvent::Disconnected) << "while heard";
        peer.Drain();
        // Times since the last datagram heard.
        const std::vector<int32_t> disconnected = c.disconnects ? std::vector<int32_t>{ProtoEvent::Disconnected}
                                                                : std::vector<int32_t>{};
        const std::pair<uint32_t, std::vector<int32_t>> marks[] = {{5000, {}}, {5001, disconnected}, {20000, {}}};
        uint32_t elapsed = 0;
        size_t requests = 0;
        for (const auto& [at, expected] : marks) {
            // Small steps let the request retries fall due along the way, which one large jump
            // would merge. The minimum makes a step end exactly on a mark, so 5,000 and 5,001 ms
            // are both polled.
            while (elapsed < at) {
                const uint32_t step = std::min<uint32_t>(100, at - elapsed);
                Advance(step);
                elapsed += step;
                node.Poll();
                requests += HandPeer::OfType(peer.Drain(), 1).size();
            }
            std::vector<int32_t> types;
            for (const ProtoEvent& e : node.Events()) types.push_back(e.type);
            EXPECT_EQ(types, expected) << at;
        }
        EXPECT_FALSE(node.ep->IsRunning());
        // A retry needs more than 2,000 ms and the polls are up to 100 ms apart, so requests come
        // about every 2,100 ms: nine in the 20 s, not ten. They go on after Disconnected was
        // raised.
        EXPECT_GE(requests, 9u) << "a request every two seconds";
    }
}

TEST_F(UdpProtocolTest, SequenceNumbersOutsideTheWindowAreDropped) {
    ProtocolLog log;
    EndpointNode node;
    HandPeer peer;
    Connected(node, peer);
    node.Poll();
    peer.Drain();
    // A quality report is answered only when accepted.
    struct Case {
        uint16_t seq;
        bool accepted;
    };
    // The peer's counter holds the next number to use, so the last one the endpoint accepted is
    // one less. The casts keep the sums within 16 bits, where they wrap as on the wire.
    const uint16_t last = static_cast<uint16_t>(peer.seq - 1);
    // A number is taken when its 16-bit distance ahead of the last accepted one is at most 0x8000.
    // With a last number of 5, 0x8006 is dropped and 0x8005 accepted; a repeat has distance 0 and
    // passes. A dropped number does not move the window, or the second case would fail.
    const Case cases[] = {
        {static_cast<uint16_t>(last + 0x8001), false},
        {static_cast<uint16_t>(last + 0x8000), true},
        {static_cast<uint16_t>(last + 0x8000), true},
        {static_cast<uint16_t>(last + 0x8000 + 0x8001), false},
        {static_cast<uint16_t>(last + 0x8001), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seq);
        // The byte at offset 12 is signed, so 0xFD reads as a frame advantage of -3. The 777 at
        // offset 13 is the peer's time stamp, which the reply must carry back.
        peer.Send(node.port, AsString(WireHeader(17, 4, peer.magic, c.seq).Put(12, 0xFD, 1).Put(13, 777, 4)));
        node.Poll();
        const auto replies = HandPeer::OfType(peer.Drain(), 5);
        ASSERT_EQ(replies.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(WireU32(replies[0], 12), 777u);
            EXPECT_EQ(node.ep->remote_frame_advantage(), -3);
        }
    }
    EXPECT_EQ(log.Count("dropping out of order packet"), 2);
    // Another magic is rejected whatever its number.
    peer.Send(node.port, AsString(WireHeader(17, 4, static_cast<uint16_t>(peer.magic + 1), static_cast<uint16_t>(last + 0x8001))));
    node.Poll();
    EXPECT_TRUE(HandPeer::OfType(peer.Drain(), 5).empty());
    // The magic is checked ahead of the sequence number, so this datagram is logged as rejected
    // and not as out of order, although its number lies outside the window as well.
    EXPECT_EQ(log.Count("recv rejecting quality report."), 1);
}

// What the peer reports of a player, datagram after datagram (reordered ones among them): while the
// player is connected its last frame only grows; once given up, the frame it was given up at only
// moves back, as the peers agree on the earliest, and no later word of it connected counts.
TEST_F(UdpProtocolTest, APeersReportOfAPlayerGrowsWhileConnectedAndItsDisconnectOnlyMovesBack) {
    EndpointNode node;
    HandPeer peer;
    Connected(node, peer);
    struct Report {
        const char* what;
        bool disconnected;
        int32_t frame;
        bool expectConnected;
        int32_t expectFrame;
    };
    // The order of the rows is part of the test, as each report meets the state the earlier ones
    // left. Sequence numbers keep rising, so it is the merging of reports that holds back the old
    // values, not the sequence window.
    const Report reports[] = {
        {"connected", false, 10, true, 10},
        {"an older report", false, 8, true, 10},
        {"further", false, 14, true, 14},
        {"given up before the last frame reported", true, 12, false, 12},
        {"a late report from before", false, 20, false, 12},
        {"an older disconnect at a later frame", true, 14, false, 12},
        {"the disconnect moved back", true, 9, false, 9},
    };
    for (const Report& report : reports) {
        SCOPED_TRACE(report.what);
        InputWire input;
        input.magic = peer.magic;
        input.seq = peer.seq++;
        // A player's status is one word: the disconnected flag in bit 0 and the last frame above
        // it. Frame 10 connected is 20; frame 12 given up is 25.
        input.status[2] = (static_cast<uint32_t>(report.frame) << 1) | (report.disconnected ? 1u : 0u);
        peer.Send(node.port, input.Bytes());
        node.Poll();
        int32_t frame = 0;
        EXPECT_EQ(node.ep->GetPeerConnectStatus(2, &frame), report.expectConnected);
        EXPECT_EQ(frame, report.expectFrame);
    }
}

TEST_F(UdpProtocolTest, QualityRepliesMeasureTheRoundTripAndStatsStartAtZero) {
    ProtocolLog log;
    EndpointNode node;
    HandPeer peer;
    // The poll that finished the handshake made the first statistics update, over 0 ms.
    Connected(node, peer);
    NetworkStats stats{};
    // A marker value: GetNetworkStats must leave this field as the caller set it, so 77 has to
    // survive the call.
    stats.recv_queue_len = 77;
    node.ep->GetNetworkStats(&stats);
    EXPECT_EQ(stats.kbps_sent, 0);
    EXPECT_EQ(stats.recv_queue_len, 77);
    EXPECT_EQ(log.Count("Bandwidth: 0.00 KBps"), 1);
    // A rate over 0 ms would divide by zero, which floating point prints as nan or inf; the update
    // has to give 0.00 instead.
    EXPECT_EQ(log.Count("nan"), 0);
    EXPECT_EQ(log.Count("inf"), 0);

    // 40 inputs of 30 bytes flipping every bit: one frame (300 bytes of bits) a datagram.
    for (int32_t f = 0; f < 40; f++) node.ep->SendInput(FrameInput(0, f, std::vector<uint8_t>(30, f % 2 ? 0xFF : 0x00)));
    // Just over a second, so that both the next quality report and the next statistics update fall
    // due in a single poll.
    Advance(1001);
    node.Poll();
    const auto reports = HandPeer::OfType(peer.Drain(), 4);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].size(), 17u);
    EXPECT_EQ(WireU32(reports[0], 13), kProtocolClockStart + 1001);
    node.ep->GetNetworkStats(&stats);
    // 40 x (347 + 28) bytes and the handshake's few over 1.001 s.
    EXPECT_GE(stats.kbps_sent, 14);
    EXPECT_LE(stats.kbps_sent, 15);
    // The peer has acknowledged nothing, so all 40 inputs are still pending.
    EXPECT_EQ(stats.send_queue_len, 40);

    Advance(40);
    // A quality reply returns the time stamp of the report unchanged. The endpoint subtracts it
    // from its own clock, which has moved 40 ms since, and needs no clock shared with the peer.
    peer.Send(node.port, AsString(WireHeader(16, 5, peer.magic, peer.seq++).Put(12, WireU32(reports[0], 13), 4)));
    node.Poll();
    EXPECT_EQ(node.ep->round_trip_time(), 40);
    node.ep->GetNetworkStats(&stats);
    EXPECT_EQ(stats.ping, 40);
    // (40 / 2) * 60 / 1000 = 1 frame of travel: the peer's frame -1 + 1 against our frame 5.
    node.ep->SetLocalFrameNumber(5);
    node.ep->GetNetworkStats(&stats);
    EXPECT_EQ(stats.local_frames_behind, -5);
    // A peer echoing any value cannot make the arithmetic overflow.
    peer.Send(node.port, AsString(WireHeader(16, 5, peer.magic, peer.seq++).Put(12, kProtocolClockStart + 1042, 4)));
    // The clock stands at start + 1041 and the echoed value is one later, so the unsigned
    // difference wraps and reads as -1 when taken as signed.
    node.Poll();
    EXPECT_EQ(node.ep->round_trip_time(), -1);
    peer.Send(node.port, AsString(WireHeader(16, 5, peer.magic, peer.seq++).Put(12, kProtocolClockStart + 1041 + 0x80000000u, 4)));
    node.Poll();
    node.ep->SetLocalFrameNumber(0);
    node.ep->GetNetworkStats(&stats);
    // The echoed value lies 2^31 away from the clock, so the round trip becomes INT32_MIN. Half of
    // it times 60 is about -64 billion, beyond 32 bits, so the product must be formed in 64 bits;
    // divided by 1000 it fits again, giving -64424510.
    EXPECT_EQ(stats.local_frames_behind, -1 + (INT32_MIN / 2) * 60LL / 1000);
}

TEST_F(UdpProtocolTest, ARemoteDisconnectAndOurOwnShutdown) {
    ProtocolLog log;
    EndpointNode node;
    HandPeer peer;
    Connected(node, peer);
    InputWire input;
    input.magic = peer.magic;
    input.disconnect = true;
    // The request to disconnect is repeated in every input a leaving peer sends, so the second one
    // must raise no further event.
    for (int i = 0; i < 2; i++) {
        input.seq = peer.seq++;
        peer.Send(node.port, input.Bytes());
        node.Poll();
    }
    const auto events = node.Events();
    ASSERT_EQ(events.size(), 1u) << "raised once";
    EXPECT_EQ(events[0].type, ProtoEvent::Disconnected);

    node.ep->Disconnect();
    node.ep->SendInput(FrameInput(0, 0, {1}));
    auto inputs = HandPeer::OfType(peer.Drain(), 3);
    ASSERT_EQ(inputs.size(), 1u);
    // The word at offset 40 carries the disconnect request in its lowest bit.
    EXPECT_EQ(WireU32(inputs[0], 40) & 1u, 1u) << "every input now asks the peer to disconnect";
    EXPECT_EQ(WireU16(inputs[0], 44), 0) << "nothing is queued once disconnected";
    peer.Send(node.port, AsString(WireHeader(19, 1, peer.magic, peer.seq++)));
    node.Poll();
    EXPECT_EQ(log.Count("Ignoring sync request as current_state is Disconnected."), 1);
    // Disconnect leaves the endpoint up for a while, so that inputs can still carry the request to
    // the peer. The shutdown happens in a poll once that time has passed, not in Disconnect
    // itself.
    Advance(5001);
    node.Poll();
    EXPECT_FALSE(node.ep->IsInitialized());
    EXPECT_EQ(log.Count("Shutting down udp connection."), 1);
    NetAddress from{Net_Loopback(), static_cast<uint16_t>(peer.socket.Port())};
    const uint8_t any[12] = {};
    // The sender is the former peer at its right address, so what makes the endpoint refuse is
    // that it has shut down.
    EXPECT_FALSE(node.ep->HandlesMsg(from, any, 12));
}

TEST_F(UdpProtocolTest, DatagramsAreClaimedByAddressOrByRelayQueue) {
    EndpointNode direct;
    direct.Connect(4000);
    EndpointNode relayed;
    // A session value of 99 and queue 2 make this the relayed endpoint. Both endpoints name port
    // 4000, where nothing needs to listen: HandlesMsg is called directly with made-up senders.
    relayed.Connect(4000, 99, 2);
    const uint8_t queue2[12] = {2};
    const uint8_t queue3[12] = {3};
    struct Case {
        const char* what;
        EndpointNode* node;
        NetAddress from;
        const uint8_t* bytes;
        bool handled;
    };
    // A direct endpoint ignores the first byte, so queue 3 from the peer's address is accepted. A
    // relayed one needs host, port and queue all to match, as a relay sends the datagrams of
    // several players from one address.
    const Case cases[] = {
        {"direct, the peer", &direct, {Net_Loopback(), 4000}, queue3, true},
        {"direct, another port", &direct, {Net_Loopback(), 4001}, queue2, false},
        {"direct, another host", &direct, {Net_Loopback() + 1, 4000}, queue2, false},
        {"relay, our queue", &relayed, {Net_Loopback(), 4000}, queue2, true},
        {"relay, another queue", &relayed, {Net_Loopback(), 4000}, queue3, false},
        {"relay, our queue from another port", &relayed, {Net_Loopback(), 4001}, queue2, false},
        {"relay, our queue from another host", &relayed, {Net_Loopback() + 1, 4000}, queue2, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.node->ep->HandlesMsg(c.from, c.bytes, 12), c.handled) << c.what;
}

// Every datagram of the table is dropped whole: no event, nothing it claims applied, and it does
// not count as hearing from the peer (an interrupted line stays interrupted).
TEST_F(UdpProtocolTest, HostileDatagramsAreDroppedWithoutEffect) {
    EndpointNode node;
    HandPeer peer;
    Connected(node, peer);
    node.ep->SetDisconnectTimeout(60000);
    node.ep->SetDisconnectNotifyStart(100);
    InputWire good;
    good.magic = peer.magic;
    good.seq = peer.seq++;
    // Frame 0 sets bit 2 and frame 1 changes nothing, so the reference for what follows is 0x04 at
    // frame 1.
    good.frames = {{{2, 1}}, {}};
    peer.Send(node.port, good.Bytes());
    node.Poll();
    ASSERT_EQ(node.Events().size(), 2u);
    // The line is interrupted on purpose: if a datagram of the table counted as heard,
    // NetworkResumed would appear and the check for no events would fail. The long time-out above
    // keeps a disconnect out of the picture.
    Advance(101);
    node.Poll();
    ASSERT_EQ(node.Events().size(), 1u);  // interrupted

    // Builds a datagram that would be accepted as it stands, the next frame with one change, and
    // lets each row spoil one thing. A row is then dropped for its own reason and not for an
    // unrelated one.
    auto variant = [&](auto change) {
        InputWire input;
        input.magic = peer.magic;
        // Not counted up: the variants all carry the next number due, which the good datagram at
        // the end must still be able to use.
        input.seq = peer.seq;
        input.startFrame = 2;
        input.frames = {{{0, 1}}};
        input.ackGeneration = 0;
        input.ackFrame = 5;
        change(input);
        return input.Bytes();
    };
    std::vector<std::pair<std::string, std::string>> hostile = {
        {"num_bits 4096", variant([](InputWire& w) { w.numBitsOverride = 4096; })},
        {"num_bits past the bytes", variant([](InputWire& w) { w.numBitsOverride = 17; })},
        {"input_size 0", variant([](InputWire& w) { w.inputSize = 0; })},
        {"input_size 31", variant([](InputWire& w) { w.inputSize = 31; })},
        {"a bit index past the input", variant([](InputWire& w) { w.frames = {{{8, 1}}}; })},
        {"a frame past the next expected", variant([](InputWire& w) { w.startFrame = 3; })},
        {"a generation going back", variant([](InputWire& w) { w.generation = -5; })},
        {"a negative frame", variant([](InputWire& w) {
             // A new generation need not start at the frame after the last one received, so this
             // row and the next two get past that rule and are left to the checks on the frame's
             // range.
             w.generation = 7;
             w.startFrame = -1;
         })},
        {"a frame at the top of the range", variant([](InputWire& w) {
             w.generation = 7;
             w.startFrame = INT32_MAX;
         })},
        {"a new generation starting further past this side's frame than a peer can be", variant([](InputWire& w) {
             w.generation = 7;
             w.startFrame = UdpProtocol::kMostFramesAhead + 1;
         })},
    };
    const std::string whole = variant([](InputWire&) {});
    // Every length from nothing to one byte short, so each field of the message is cut through at
    // some point.
    for (size_t cut = 0; cut < whole.size(); cut++) hostile.emplace_back("cut to " + std::to_string(cut), whole.substr(0, cut));
    for (size_t cut = 0; cut < 20; cut++) hostile.emplace_back("an ack cut to " + std::to_string(cut), peer.Simple(7, 20).substr(0, cut));

    for (const auto& [what, bytes] : hostile) {
        SCOPED_TRACE(what);
        // Handed straight to the endpoint, without the socket or a poll, so the length is exactly
        // that of the string, 0 included, and no timer can raise an event in between.
        node.ep->OnMsg(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
        EXPECT_TRUE(node.Events().empty());
        EXPECT_EQ(node.ep->last_received_input().frame, 1);
        EXPECT_EQ(node.ep->last_received_input().generation, 0);
    }
    // The sequence number of a dropped datagram was not taken: the good one with it is accepted.
    peer.Send(node.port, whole);
    node.Poll();
    const auto events = node.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, ProtoEvent::Input);
    EXPECT_EQ(events[0].u.input.frame, 2);
    // 0x04 from frame 1 plus bit 0 set by this frame. Had a dropped datagram touched the reference
    // bits, the result would differ.
    EXPECT_EQ(events[0].u.input.bits[0], 0x05);
    EXPECT_EQ(events[1].type, ProtoEvent::NetworkResumed);
}

TEST_F(UdpProtocolTest, TheSimulatedDelayHoldsTheOldestDatagram) {
    // Set before the endpoint is made and kept until the test ends, so each trial runs under it.
    // Several trials are made because the hold may vary from one to the next.
    ScopedEnvironment delay("rollback_network_delay", "90");
    for (int trial = 0; trial < 8; trial++) {
        SCOPED_TRACE(trial);
        EndpointNode node;
        HandPeer peer;
        node.Connect(peer);
        node.ep->Synchronize();
        uint32_t waited = 0;
        bool arrived = false;
        // The clock moves 1 ms between polls, so the count is the time the request was held in
        // milliseconds. It must lie from two thirds of the delay, 60, to 89. The retry at two
        // seconds is far off, so what arrives is the first request.
        for (; waited <= 89; waited++) {
            node.Poll();
            if (!peer.Drain().empty()) {
                arrived = true;
                break;
            }
            Advance(1);
        }
        EXPECT_TRUE(arrived);
        EXPECT_GE(waited, 60u);
        EXPECT_LE(waited, 89u);
    }
}

// Two endpoints against each other through a line that loses every fourth datagram on one side,
// repeats every third on the other, and (by the simulation) delays and reorders: every frame
// arrives once, in order, with its bits, and the sender's output drains.
TEST_F(UdpProtocolTest, TwoEndpointsExchangeInputsOverABadLine) {
    ScopedEnvironment delay("rollback_network_delay", "30");
    ScopedEnvironment oop("rollback_oop_percent", "20");
    EndpointNode a;
    EndpointNode b;
    a.Connect(b.port);
    b.Connect(a.port);
    a.dropEvery = 4;
    b.repeatEvery = 3;
    a.ep->Synchronize();
    b.ep->Synchronize();
    std::vector<ProtoEvent> aEvents;
    std::vector<ProtoEvent> bEvents;
    // Both sides move in steps of 10 ms of manual time, and their events are gathered in the order
    // they were raised, which the comparison at the end relies on.
    auto step = [&] {
        Advance(10);
        a.Poll();
        b.Poll();
        for (const ProtoEvent& e : a.Events()) aEvents.push_back(e);
        for (const ProtoEvent& e : b.Events()) bEvents.push_back(e);
    };
    // At most 3,000 x 10 ms = 30 s of manual time. A lost handshake datagram is made up for by a
    // retry after two seconds, so there is room for many losses, and a failure ends the loop
    // instead of hanging.
    for (int i = 0; i < 3000 && !(a.ep->IsRunning() && b.ep->IsRunning()); i++) step();
    ASSERT_TRUE(a.ep->IsRunning() && b.ep->IsRunning());
    EXPECT_EQ(a.ep->remote_magic_number(), b.ep->magic_number());
    EXPECT_EQ(b.ep->remote_magic_number(), a.ep->magic_number());

    constexpr int kFrames = 60;
    // The second byte is the frame number itself and the first changes many bits from frame to
    // frame, so bits delivered under a wrong frame show. Frame 7 gives 7 x 37 = 259, cut to 3, and
    // 7.
    auto bitsOf = [](int f) { return std::vector<uint8_t>{static_cast<uint8_t>(f * 37), static_cast<uint8_t>(f)}; };
    for (int f = 0; f < kFrames; f++) {
        a.ep->SendInput(FrameInput(0, f, bitsOf(f)));
        // This side sends no inputs that could carry an acknowledgement, so it sends them on their
        // own, repeatedly, as some are lost on the way.
        b.ep->SendInputAck();
        step();
    }
    // The step count bounds the loop: acknowledging frame 59 releases just the frames before it,
    // so the queue can stay at one entry. The further steps also give delayed and resent inputs
    // time to arrive.
    for (int i = 0; i < 3000 && !a.ep->pending_output().empty(); i++) {
        b.ep->SendInputAck();
        step();
    }
    std::vector<int32_t> frames;
    for (const ProtoEvent& e : bEvents) {
        if (e.type != ProtoEvent::Input) continue;
        frames.push_back(e.u.input.frame);
        ASSERT_EQ(e.u.input.size, 2);
        EXPECT_EQ(std::vector<uint8_t>(e.u.input.bits, e.u.input.bits + 2), bitsOf(e.u.input.frame));
    }
    std::vector<int32_t> expected;
    for (int f = 0; f < kFrames; f++) expected.push_back(f);
    // One comparison covers loss, repetition and order together, since any of them would change
    // the list.
    EXPECT_EQ(frames, expected);
    EXPECT_LE(a.ep->pending_output().size(), 1u) << "the last frame is acknowledged by the next one only";
    for (const ProtoEvent& e : aEvents) EXPECT_NE(e.type, ProtoEvent::Input);
}

}  // namespace

namespace {

// The magic and the handshake's random value do not follow the C runtime's generator, which a
// peer could reproduce from the time of day: three endpoints made after the same seed differ.
TEST_F(UdpProtocolTest, TheMagicAndTheHandshakeRandomAreUnguessable) {
    std::vector<uint16_t> magics;
    std::vector<uint32_t> randoms;
    for (int i = 0; i < 3; i++) {
        EndpointNode node;
        HandPeer peer;
        // Seeded twice because the two values are drawn at different moments: the magic in Connect
        // and the random in Synchronize. If either came from rand(), it would be the same in all
        // three rounds.
        srand(1);
        node.Connect(peer);
        srand(1);
        node.ep->Synchronize();
        const auto requests = HandPeer::OfType(peer.Drain(), 1);
        ASSERT_EQ(requests.size(), 1u);
        magics.push_back(node.ep->magic_number());
        randoms.push_back(WireU32(requests[0], 12));
        EXPECT_NE(magics.back(), 0);
        EXPECT_LE(randoms.back(), 0xFFFFu);
    }
    // The values have 16 bits, so two of them may agree by chance now and then. The test fails
    // only when all three agree, which chance makes very rare and a fixed seed would make certain.
    EXPECT_FALSE(magics[0] == magics[1] && magics[1] == magics[2]);
    EXPECT_FALSE(randoms[0] == randoms[1] && randoms[1] == randoms[2]);
}

}  // namespace
