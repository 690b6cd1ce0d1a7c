// The direct peer-to-peer backend: two (or more) backends in one process on loopback ports, each
// with a toy game as its listener, on the core's manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "rollback/backends/backend_peers.h"
#include "rollback/net/hand_peer.h"

namespace {

TEST_F(P2PBackendTest, TwoPlayersReachRunningAndAgreeOnEveryConfirmedFrame) {
    Peer a(2);
    Peer b(2);
    Pair(a, b);
    EXPECT_EQ(a.Frame(), false) << "input waits for the handshake";
    ASSERT_TRUE(RunUntilRunning({&a, &b}));
    for (Peer* p : {&a, &b}) {
        EXPECT_EQ(p->Count(SessionEventCode::ConnectedToPeer), 1);
        EXPECT_EQ(p->Count(SessionEventCode::SynchronizingWithPeer), 4);
        EXPECT_EQ(p->Count(SessionEventCode::SynchronizedWithPeer), 1);
        EXPECT_EQ(p->Count(SessionEventCode::Running), 1);
        EXPECT_EQ(p->events.back(), SessionEventCode::Running);
    }

    constexpr int32_t kFrames = 80;
    Play({&a, &b}, kFrames);
    ASSERT_EQ(a.backend->FrameCount(), kFrames);
    ASSERT_EQ(b.backend->FrameCount(), kFrames);
    const int32_t confirmed = std::min(a.owner.GetConfirmedFrame(), b.owner.GetConfirmedFrame());
    EXPECT_GE(confirmed, kFrames - 10);
    EXPECT_LT(confirmed, kFrames);
    for (int32_t f = 0; f <= confirmed; f++) {
        std::vector<uint8_t> expected = a.sent.at(f);
        const std::vector<uint8_t>& other = b.sent.at(f);
        expected.insert(expected.end(), other.begin(), other.end());
        EXPECT_EQ(a.byFrame.at(f), expected) << "frame " << f;
        EXPECT_EQ(b.byFrame.at(f), expected) << "frame " << f;
        EXPECT_EQ(a.flagsByFrame.at(f), 0);
    }
    EXPECT_GT(a.loads + b.loads, 0) << "every input changes, so predictions failed and were rolled back";
    for (Peer* p : {&a, &b}) {
        NetworkStats stats{};
        EXPECT_EQ(p->owner.GetNetworkStats(&stats, 1 - p->local), RollbackError::Ok);
        EXPECT_LE(stats.send_queue_len, 10);
    }
}

// A peer that goes away: the other is told the connection is interrupted, then, after the
// timeout, that the peer is gone, and plays on with that player's input absent.
TEST_F(P2PBackendTest, APeerGoneSilentIsInterruptedThenDisconnected) {
    auto a = std::make_unique<Peer>(2);
    Peer b(2);
    Pair(*a, b);
    ASSERT_EQ(b.owner.SetDisconnectTimeout(3000), RollbackError::Ok);
    ASSERT_EQ(b.owner.SetDisconnectNotifyStart(1000), RollbackError::Ok);
    ASSERT_TRUE(RunUntilRunning({a.get(), &b}));
    Play({a.get(), &b}, 20);
    a.reset();
    std::vector<SessionEventCode> after;
    const size_t before = b.events.size();
    // B runs ahead on predictions until the barrier holds it: those frames are played again
    // without the missing input once the peer is given up.
    for (int i = 0; i < 400 && b.Count(SessionEventCode::DisconnectedFromPeer) == 0; i++) {
        Rollback_AdvanceManualClock(10);
        if (!b.Frame()) b.owner.Poll();
    }
    EXPECT_GT(b.loads, 0);
    after.assign(b.events.begin() + static_cast<long>(before), b.events.end());
    const std::vector<SessionEventCode> expected = {SessionEventCode::ConnectionInterrupted,
                                                    SessionEventCode::DisconnectedFromPeer};
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(b.backend->LocalConnectStatus(0).Disconnected());
    const int32_t last = b.backend->LocalConnectStatus(0).LastFrame();
    EXPECT_LE(last, 20);
    // The game goes on without the missing player.
    for (int i = 0; i < 30; i++) {
        Rollback_AdvanceManualClock(16);
        ASSERT_TRUE(b.Frame()) << "frame " << b.backend->FrameCount();
    }
    for (int32_t f = last + 1; f < b.backend->FrameCount(); f++) {
        EXPECT_EQ(b.flagsByFrame.at(f), 1) << "frame " << f;
        EXPECT_EQ(b.byFrame.at(f)[0], 0);
        EXPECT_EQ(b.byFrame.at(f)[1], 0);
    }
    EXPECT_EQ(b.owner.DisconnectPlayer(0), RollbackError::PlayerDisconnected);
}

// A peer that reached Running and then was never heard from again: the other runs to its
// barrier on predictions, gives the peer up after the timeout and plays every frame again from the
// first without it. A room change's sync-on-frame meanwhile is refused (the silent peer has sent
// nothing) until the peer is given up. Table: the sync's frame, -1 none.
TEST_F(P2PBackendTest, APeerNeverHeardFromIsGivenUpWithoutARollbackPastTheRing) {
    for (const int32_t syncAt : {-1, 3}) {
        SCOPED_TRACE(syncAt);
        Peer a(2);
        Peer b(2);
        Pair(a, b);
        ASSERT_TRUE(RunUntilRunning({&a, &b}));
        ASSERT_EQ(a.owner.SetDisconnectTimeout(1000), RollbackError::Ok);
        ASSERT_EQ(a.owner.SetDisconnectNotifyStart(200), RollbackError::Ok);
        int refusedSyncs = 0;
        for (int i = 0; i < 1000 && a.Count(SessionEventCode::DisconnectedFromPeer) == 0; i++) {
            Rollback_AdvanceManualClock(10);
            if (a.backend->FrameCount() == syncAt && a.backend->GetConfirmedFrame() < syncAt) {
                // The frame driver's order: input, simulation, the room change's sync, advance; a
                // refused sync runs the frame again after the next poll.
                const std::vector<uint8_t> mine = Peer::InputOf(a.local, syncAt);
                ASSERT_EQ(a.owner.AddLocalInput(a.local, mine.data(), kInputSize), RollbackError::Ok);
                int32_t flags = 0;
                ASSERT_EQ(a.owner.SyncInput(a.inputs.data(), static_cast<int32_t>(a.inputs.size()), &flags),
                          RollbackError::Ok);
                a.state = ToyStep(a.state, a.inputs.data(), static_cast<int32_t>(a.inputs.size()));
                if (a.owner.SyncOnFrame() == RollbackError::Ok) {
                    a.owner.AdvanceFrame();
                } else {
                    refusedSyncs++;
                    a.owner.Poll();
                }
                continue;
            }
            if (!a.Frame()) a.owner.Poll();
        }
        // A running peer that has sent nothing holds the sync back until it is given up.
        if (syncAt >= 0) {
            EXPECT_GT(refusedSyncs, 0);
        }
        ASSERT_EQ(a.Count(SessionEventCode::DisconnectedFromPeer), 1);
        EXPECT_EQ(a.backend->LocalConnectStatus(1).LastFrame(), -1);
        // The barrier (or the refused sync) held the game on predictions.
        EXPECT_GE(a.backend->FrameCount(), syncAt >= 0 ? syncAt : 8);
        EXPECT_GT(a.loads, 0) << "the frames played on predictions ran again";
        for (int i = 0; i < 30; i++) {
            Rollback_AdvanceManualClock(16);
            ASSERT_TRUE(a.Frame()) << "frame " << a.backend->FrameCount();
        }
        // Absent from the first frame on, or from the generation the sync started.
        const int32_t first = syncAt + 1;
        for (int32_t f = first; f < a.backend->FrameCount(); f++) {
            EXPECT_EQ(a.flagsByFrame.at(f) & 2, 2) << "frame " << f;
            EXPECT_EQ(a.byFrame.at(f)[2], 0) << "frame " << f;
            EXPECT_EQ(a.byFrame.at(f)[3], 0) << "frame " << f;
        }
    }
}

// A room change on a frame before the other peer has sent any input: the sync waits for it (a new
// generation would drop that peer's first inputs as an older generation's, while the peer plays
// those frames with them), and once they arrive the frames before the change run on them.
TEST_F(P2PBackendTest, ARoomChangeWaitsForAPeerThatHasSentNothingAndKeepsItsFirstInputs) {
    LogCapture log;
    Peer a(2);
    Peer b(2);
    Pair(a, b);
    ASSERT_TRUE(RunUntilRunning({&a, &b}));
    static constexpr int32_t kChangeAt = 3;
    for (int32_t f = 0; f < kChangeAt; f++) {
        Rollback_AdvanceManualClock(16);
        ASSERT_TRUE(a.Frame()) << "frame " << f;
    }
    // The frame driver's order on the frame that changes rooms: input, simulation, the sync.
    auto changeRooms = [&a] {
        const std::vector<uint8_t> mine = Peer::InputOf(a.local, kChangeAt);
        EXPECT_EQ(a.owner.AddLocalInput(a.local, mine.data(), kInputSize), RollbackError::Ok);
        int32_t flags = 0;
        EXPECT_EQ(a.owner.SyncInput(a.inputs.data(), static_cast<int32_t>(a.inputs.size()), &flags), RollbackError::Ok);
        a.byFrame[kChangeAt] = a.inputs;
        a.state = ToyStep(a.state, a.inputs.data(), static_cast<int32_t>(a.inputs.size()));
        return a.owner.SyncOnFrame();
    };
    EXPECT_EQ(changeRooms(), RollbackError::SyncOnFrameNotReady) << "b has sent nothing yet";
    a.owner.Poll();
    for (int32_t f = 0; f <= kChangeAt; f++) {
        Rollback_AdvanceManualClock(16);
        ASSERT_TRUE(b.Frame()) << "frame " << f;
    }
    for (int i = 0; i < 100 && a.backend->LocalConnectStatus(1).LastFrame() < kChangeAt; i++) {
        Rollback_AdvanceManualClock(10);
        b.owner.Poll();
        a.owner.Poll();
    }
    ASSERT_EQ(a.backend->LocalConnectStatus(1).LastFrame(), kChangeAt);
    ASSERT_EQ(changeRooms(), RollbackError::Ok);
    EXPECT_EQ(a.owner.AdvanceFrame(), RollbackError::Ok);
    EXPECT_EQ(a.backend->Generation(), kChangeAt + 1);
    for (int32_t f = 0; f <= kChangeAt; f++) {
        const std::vector<uint8_t> played(a.byFrame.at(f).begin() + kInputSize, a.byFrame.at(f).end());
        EXPECT_EQ(played, b.sent.at(f)) << "frame " << f;
    }
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("Dropping received input from old generation"), std::string::npos) << line;
}

// A player disconnected on request: the request answers once, the peer hears of it, and both
// treat the player's input as absent from the same frame.
TEST_F(P2PBackendTest, DisconnectingARemotePlayerTwiceAnswersPlayerDisconnected) {
    Peer a(2);
    Peer b(2);
    Pair(a, b);
    ASSERT_TRUE(RunUntilRunning({&a, &b}));
    Play({&a, &b}, 30);
    EXPECT_EQ(a.owner.DisconnectPlayer(1), RollbackError::Ok);
    EXPECT_EQ(a.owner.DisconnectPlayer(1), RollbackError::PlayerDisconnected);
    EXPECT_EQ(a.Count(SessionEventCode::DisconnectedFromPeer), 1);
    for (int i = 0; i < 20; i++) {
        Rollback_AdvanceManualClock(16);
        a.Frame();
        b.owner.Poll();
    }
    EXPECT_EQ(b.Count(SessionEventCode::DisconnectedFromPeer), 1) << "the peer hears the request";
    EXPECT_TRUE(b.backend->LocalConnectStatus(0).Disconnected());
}

TEST_F(P2PBackendTest, HandlesAndPlayerNumbersOutsideTheSessionAreRefused) {
    Peer a(4);
    struct Case {
        int32_t number;
        RollbackError answer;
    };
    for (const Case& c : {Case{0, RollbackError::PlayerOutOfRange}, Case{5, RollbackError::PlayerOutOfRange},
                          Case{-1, RollbackError::PlayerOutOfRange}, Case{1, RollbackError::Ok}}) {
        EXPECT_EQ(a.Add(PlayerType::Local, c.number, 0), c.answer) << c.number;
    }
    uint8_t bytes[kInputSize] = {1, 2};
    NetworkStats stats{};
    for (int32_t handle : {-1, 4, 1000}) {
        EXPECT_EQ(a.owner.AddLocalInput(handle, bytes, kInputSize), RollbackError::PlayerOutOfRange) << handle;
        EXPECT_EQ(a.owner.DisconnectPlayer(handle), RollbackError::PlayerOutOfRange) << handle;
        EXPECT_EQ(a.owner.GetNetworkStats(&stats, handle), RollbackError::PlayerOutOfRange) << handle;
        EXPECT_EQ(a.owner.SetFrameDelay(handle, 2), RollbackError::PlayerOutOfRange) << handle;
    }
    ASSERT_EQ(a.Add(PlayerType::Remote, 2, 9), RollbackError::Ok);
    EXPECT_EQ(a.owner.AddLocalInput(0, bytes, kInputSize), RollbackError::NotSynchronized);
    uint8_t all[4 * kInputSize];
    int32_t flags = 0;
    EXPECT_EQ(a.owner.SyncInput(all, sizeof all, &flags), RollbackError::NotSynchronized);
}

TEST_F(P2PBackendTest, SpectatorsAreLimitedToThirtyTwoAndToTheTimeBeforeRunning) {
    Peer a(2);
    Peer b(2);
    Pair(a, b);
    for (int32_t i = 0; i < Peer2PeerBackend::kMaxSpectators; i++)
        ASSERT_EQ(a.Add(PlayerType::Spectator, 0, static_cast<uint16_t>(40000 + i)), RollbackError::Ok);
    EXPECT_EQ(a.Add(PlayerType::Spectator, 0, 41000), RollbackError::TooManySpectators);
    EXPECT_EQ(a.backend->NumSpectators(), Peer2PeerBackend::kMaxSpectators);

    Peer c(2);
    Peer d(2);
    Pair(c, d);
    ASSERT_TRUE(RunUntilRunning({&c, &d}));
    EXPECT_EQ(c.Add(PlayerType::Spectator, 0, 41001), RollbackError::InvalidRequest);
    EXPECT_EQ(c.backend->NumSpectators(), 0);
}

// The local player leaving takes every remote player with it at the current frame, one event
// each; with nobody left to wait for, the session may run.
TEST_F(P2PBackendTest, DisconnectingTheLocalPlayerDisconnectsEveryRemoteOne) {
    Peer a(3);
    ASSERT_EQ(a.Add(PlayerType::Local, 2, 0), RollbackError::Ok);
    ASSERT_EQ(a.Add(PlayerType::Remote, 1, 9), RollbackError::Ok);
    ASSERT_EQ(a.Add(PlayerType::Remote, 3, 9), RollbackError::Ok);
    EXPECT_TRUE(a.backend->Synchronizing());
    EXPECT_EQ(a.owner.DisconnectPlayer(1), RollbackError::Ok);
    EXPECT_EQ(a.Count(SessionEventCode::DisconnectedFromPeer), 2);
    for (int32_t queue : {0, 2}) {
        EXPECT_TRUE(a.backend->LocalConnectStatus(queue).Disconnected()) << queue;
        EXPECT_EQ(a.backend->LocalConnectStatus(queue).LastFrame(), 0) << queue;
    }
    EXPECT_FALSE(a.backend->LocalConnectStatus(1).Disconnected());
    EXPECT_FALSE(a.backend->Synchronizing());
    EXPECT_EQ(a.Count(SessionEventCode::Running), 1);
}

// A peer's inputs that would break the queue's order, or a first one from further ahead than a peer
// can be, are dropped with a log line; the session goes on.
TEST_F(P2PBackendTest, RemoteInputsOutOfOrderOrOfTheWrongSizeAreDropped) {
    Peer a(2);
    ASSERT_EQ(a.Add(PlayerType::Local, 1, 0), RollbackError::Ok);
    ASSERT_EQ(a.Add(PlayerType::Remote, 2, 9), RollbackError::Ok);
    LogCapture log;
    auto input = [](int32_t frame, int32_t size) {
        UdpProtocolEvent event(UdpProtocolEvent::Input);
        event.u.input.Init(nullptr, size);
        event.u.input.generation = 0;
        event.u.input.frame = frame;
        return event;
    };
    struct Case {
        int32_t frame;
        int32_t size;
        int32_t lastFrameAfter;
    };
    constexpr int32_t kTooFar = UdpProtocol::kMostFramesAhead + 1;
    for (const Case& c : {Case{kTooFar, kInputSize, -1}, Case{0, kInputSize, 0}, Case{2, kInputSize, 0},
                          Case{0, kInputSize, 0}, Case{1, 3, 0}, Case{1, 1, 0}, Case{1, kInputSize, 1}}) {
        a.backend->OnRemoteConnectStatus(input(c.frame, c.size), 1);
        EXPECT_EQ(a.backend->LocalConnectStatus(1).LastFrame(), c.lastFrameAfter) << c.frame << " " << c.size;
    }
    EXPECT_EQ(log.Count("Dropping remote input (0, 129) for queue 1: further past frame 0 than a peer can be.\n"), 1);
    EXPECT_EQ(log.Count("Dropping remote input (0, 2) for queue 1: the queue expects frame 1.\n"), 1);
    EXPECT_EQ(log.Count("Dropping remote input of 3 bytes for queue 1: the session's inputs have 2.\n"), 1);
    ASSERT_EQ(a.owner.DisconnectPlayer(1), RollbackError::Ok);
    a.backend->OnRemoteConnectStatus(input(2, kInputSize), 1);
    EXPECT_EQ(a.backend->LocalConnectStatus(1).LastFrame(), 1);
    EXPECT_EQ(log.Count("Dropping input for locally disconnected queue 1.\n"), 1);
}

// Every hand peer answers the backend's five sync requests, the last reply with its magic.
void HandShake(Peer& a, const std::vector<HandPeer*>& hands) {
    for (HandPeer* hand : hands) hand->socket.OnlyFrom(a.Port());
    for (int round = 0; round < 5; round++) {
        for (HandPeer* hand : hands) {
            const std::vector<std::string> requests = HandPeer::OfType(hand->Drain(), 1);
            ASSERT_EQ(requests.size(), 1u) << "round " << round;
            hand->Send(a.Port(), hand->SyncReply(WireU32(requests[0], 12), round == 4 ? hand->magic : 0x1111));
        }
        a.owner.Poll();
    }
}

// A peer that answers four of the backend's five sync requests and then falls silent, as one does
// whose other side gave it up: after the disconnect time-out the backend gives it up as in a
// running game, with the event, and with nobody left to wait for the game starts and runs, that
// player's input absent. (It once waited at 80 % for ever.)
TEST_F(P2PBackendTest, APeerSilentDuringTheHandshakeIsGivenUpAndTheGameRunsWithoutIt) {
    HandPeer hand;
    Peer a(2);
    ASSERT_EQ(a.Add(PlayerType::Local, 1, 0), RollbackError::Ok);
    ASSERT_EQ(a.Add(PlayerType::Remote, 2, static_cast<uint16_t>(hand.socket.Port())), RollbackError::Ok);
    hand.socket.OnlyFrom(a.Port());
    for (int round = 0; round < 4; round++) {
        const std::vector<std::string> requests = HandPeer::OfType(hand.Drain(), 1);
        ASSERT_EQ(requests.size(), 1u) << "round " << round;
        hand.Send(a.Port(), hand.SyncReply(WireU32(requests[0], 12), 0x1111));
        a.owner.Poll();
    }
    ASSERT_EQ(a.Count(SessionEventCode::SynchronizingWithPeer), 4);
    const size_t before = a.events.size();
    const uint32_t lastHeard = Rollback_Milliseconds();
    ASSERT_TRUE(RunUntilRunning({&a}));
    const uint32_t waited = Rollback_Milliseconds() - lastHeard;
    EXPECT_GT(waited, 5000u);
    EXPECT_LE(waited, 5010u);
    const std::vector<SessionEventCode> after(a.events.begin() + static_cast<long>(before), a.events.end());
    const std::vector<SessionEventCode> expected = {SessionEventCode::DisconnectedFromPeer, SessionEventCode::Running};
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(a.backend->LocalConnectStatus(1).Disconnected());
    for (int32_t f = 0; f < 10; f++) {
        Rollback_AdvanceManualClock(16);
        ASSERT_TRUE(a.Frame()) << "frame " << f;
        EXPECT_EQ(a.flagsByFrame.at(f), 2) << "frame " << f;
    }
}

// A peer written by hand on loopback whose first input, after a proper handshake, claims frame
// 2,147,479,550, as one forged datagram can: the poll that receives it returns at once, nothing of
// it is taken, and the peer's own inputs from frame 0 on are then taken, played and confirmed.
TEST_F(P2PBackendTest, AForgedFirstInputFarAheadLeavesThePollShortAndTheSessionGoesOn) {
    HandPeer hand;
    Peer a(2);
    ASSERT_EQ(a.Add(PlayerType::Local, 1, 0), RollbackError::Ok);
    ASSERT_EQ(a.Add(PlayerType::Remote, 2, static_cast<uint16_t>(hand.socket.Port())), RollbackError::Ok);
    HandShake(a, {&hand});
    ASSERT_EQ(a.Count(SessionEventCode::Running), 1);

    InputWire forged;
    forged.magic = hand.magic;
    forged.seq = hand.seq++;
    forged.startFrame = 2147479550;
    forged.inputSize = kInputSize;
    forged.frames = {{{3, 1}}};
    hand.Send(a.Port(), forged.Bytes());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(a.owner.Poll(), RollbackError::Ok);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(a.backend->Endpoint(1).last_received_input().frame, -1);
    EXPECT_EQ(a.backend->LocalConnectStatus(1).LastFrame(), -1);

    InputWire own;
    own.magic = hand.magic;
    own.seq = hand.seq++;
    own.inputSize = kInputSize;
    own.frames.assign(10, FrameChanges{});
    own.frames[0] = {{0, 1}};
    hand.Send(a.Port(), own.Bytes());
    a.owner.Poll();
    EXPECT_EQ(a.backend->LocalConnectStatus(1).LastFrame(), 9);
    for (int32_t f = 0; f < 12; f++) ASSERT_TRUE(a.Frame()) << "frame " << f;
    EXPECT_EQ(a.owner.GetConfirmedFrame(), 9);
    for (int32_t f = 0; f < 10; f++) {
        std::vector<uint8_t> expected = a.sent.at(f);
        expected.insert(expected.end(), {0x01, 0x00});
        EXPECT_EQ(a.byFrame.at(f), expected) << "frame " << f;
    }
}

// Three players, the two remote ones written by hand. Player 2 gives player 3 up at frame 5 (it
// stopped hearing it); player 3, asked to go, gives player 2 up in turn at frame 9, and both words
// arrive before one poll, player 3's first. The player given up first goes, and with it its word
// about the other: player 2 stays, and the frames after 5 are played again without player 3.
TEST_F(P2PBackendTest, OfTwoPeersGivingEachOtherUpTheOneGivenUpFirstGoesAlone) {
    HandPeer two;
    HandPeer three;
    three.magic = 0x6B6B;
    Peer a(3);
    ASSERT_EQ(a.Add(PlayerType::Local, 1, 0), RollbackError::Ok);
    ASSERT_EQ(a.Add(PlayerType::Remote, 2, static_cast<uint16_t>(two.socket.Port())), RollbackError::Ok);
    ASSERT_EQ(a.Add(PlayerType::Remote, 3, static_cast<uint16_t>(three.socket.Port())), RollbackError::Ok);
    HandShake(a, {&two, &three});
    ASSERT_EQ(a.Count(SessionEventCode::Running), 1);

    auto word = [](bool out, int32_t frame) { return (static_cast<uint32_t>(frame) << 1) | (out ? 1u : 0u); };
    auto input = [&](HandPeer& hand, int32_t start, int32_t frames, const std::vector<uint32_t>& status) {
        InputWire wire;
        wire.magic = hand.magic;
        wire.seq = hand.seq++;
        wire.startFrame = start;
        wire.inputSize = kInputSize;
        wire.frames.assign(static_cast<size_t>(frames), FrameChanges{});
        if (frames > 0) wire.frames[0] = {{0, 1}};
        for (size_t i = 0; i < status.size(); i++) wire.status[i] = status[i];
        hand.Send(a.Port(), wire.Bytes());
    };
    input(two, 0, 10, {word(false, 9), word(false, 9), word(false, 9)});
    input(three, 0, 10, {word(false, 9), word(false, 9), word(false, 9)});
    for (int32_t f = 0; f < 10; f++) ASSERT_TRUE(a.Frame()) << "frame " << f;
    ASSERT_EQ(a.owner.GetConfirmedFrame(), 9);

    input(three, 10, 0, {word(false, 9), word(true, 9), word(false, 9)});
    input(two, 10, 0, {word(false, 9), word(false, 9), word(true, 5)});
    a.owner.Poll();
    EXPECT_EQ(a.Count(SessionEventCode::DisconnectedFromPeer), 1);
    EXPECT_FALSE(a.backend->LocalConnectStatus(1).Disconnected()) << "player 2 stays";
    EXPECT_TRUE(a.backend->LocalConnectStatus(2).Disconnected());
    EXPECT_EQ(a.backend->LocalConnectStatus(2).LastFrame(), 5);
    EXPECT_EQ(a.flagsByFrame.at(5), 0);
    for (int32_t f = 6; f < 10; f++) EXPECT_EQ(a.flagsByFrame.at(f), 1 << 2) << "frame " << f;
}

TEST_F(P2PBackendTest, SessionStatisticsRefreshAtMostEvery500Ms) {
    Peer a(2);
    Peer b(2);
    Pair(a, b);
    ASSERT_TRUE(RunUntilRunning({&a, &b}));
    SessionStats stats{};
    a.backend->GetSessionStats(&stats); // the baseline
    Play({&a, &b}, 20);
    Rollback_AdvanceManualClock(500);
    stats.frames_per_second = 12345;
    a.backend->GetSessionStats(&stats);
    EXPECT_NE(stats.frames_per_second, 12345u);
    EXPECT_GT(stats.packets_sent_per_second, 0u);
    ASSERT_EQ(stats.peer_count, 1);
    stats.frames_per_second = 12345;
    Rollback_AdvanceManualClock(499);
    a.backend->GetSessionStats(&stats);
    EXPECT_EQ(stats.frames_per_second, 12345u) << "refreshed again within 500 ms";
    Rollback_AdvanceManualClock(1);
    a.backend->GetSessionStats(&stats);
    EXPECT_EQ(stats.frames_per_second, 0u) << "no frame played since the last refresh";
}

} // namespace

namespace {

// A peer that notes the frame at which each piece of time-sync advice came.
struct AdvisedPeer : Peer {
    using Peer::Peer;
    std::vector<int32_t> adviceFrames;
    std::vector<int32_t> adviceSizes;
    bool OnEvent(const SessionEvent& event) override {
        if (event.code == SessionEventCode::TimeSync) {
            adviceFrames.push_back(backend->FrameCount());
            adviceSizes.push_back(event.u.timesync.frames_ahead);
        }
        return Peer::OnEvent(event);
    }
};

// Peers in step get no advice; a peer that runs ahead of a slower one is told to wait, but never
// again within 240 frames of the last time.
TEST_F(P2PBackendTest, TimeSyncAdviceComesAtMostOnceEvery240Frames) {
    AdvisedPeer a(2);
    AdvisedPeer b(2);
    Pair(a, b);
    ASSERT_TRUE(RunUntilRunning({&a, &b}));
    Play({&a, &b}, 300);
    EXPECT_TRUE(a.adviceFrames.empty()) << a.adviceFrames.front();
    EXPECT_TRUE(b.adviceFrames.empty()) << b.adviceFrames.front();

    // B now plays every other tick: A runs ahead to the barrier and stays there.
    for (int tick = 0; tick < 1600; tick++) {
        Rollback_AdvanceManualClock(16);
        if (!a.Frame()) a.owner.Poll();
        if (tick % 2 == 0 && !b.Frame()) b.owner.Poll();
        if (tick % 2 != 0) b.owner.Poll();
    }
    ASSERT_GE(a.adviceFrames.size(), 2u) << "A reached frame " << a.backend->FrameCount();
    for (size_t i = 1; i < a.adviceFrames.size(); i++)
        EXPECT_GE(a.adviceFrames[i] - a.adviceFrames[i - 1], Peer2PeerBackend::kRecommendationInterval) << i;
    for (int32_t frames : a.adviceSizes) EXPECT_GT(frames, 0);
    SessionStats stats{};
    a.backend->GetSessionStats(&stats);
    Rollback_AdvanceManualClock(500);
    a.backend->GetSessionStats(&stats);
    int32_t total = 0;
    for (int32_t frames : a.adviceSizes) total += frames;
    EXPECT_EQ(stats.time_sync_frames, total);
}

} // namespace
