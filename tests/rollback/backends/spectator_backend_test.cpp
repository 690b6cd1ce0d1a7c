// The spectator backend: its ring of the host's frames driven by events of the test's own, and a
// real spectator following one of two peer-to-peer backends on loopback ports in this process.
#include <gtest/gtest.h>

#include <string>

#include "rollback/backends/backend_peers.h"
#include "rollback/backends/spectator_backend.h"

namespace {

// A spectator of a two-player session: its toy game, its session and backend.
struct Watcher : ToyGame {
    RollbackSession owner;
    SpectatorBackend* backend = nullptr;

    explicit Watcher(uint16_t hostPort, const char* host = "127.0.0.1") : ToyGame(2, kInputSize) {
        EXPECT_EQ(owner.StartSpectating(this, "toy", 2, kInputSize, 0, host, hostPort), RollbackError::Ok);
        backend = static_cast<SpectatorBackend*>(owner.GetBackend());
        session = &owner;
    }
    // The next frame's inputs; without `flagsOut` every player must be connected there.
    RollbackError Next(std::vector<uint8_t>* bytes, int32_t* flagsOut = nullptr) {
        bytes->assign(2 * kInputSize, 0xEE);
        int32_t flags = -1;
        const RollbackError answer = owner.SyncInput(bytes->data(), static_cast<int32_t>(bytes->size()), &flags);
        if (flagsOut != nullptr) {
            *flagsOut = flags;
        } else if (answer == RollbackError::Ok) {
            EXPECT_EQ(flags, 0);
        }
        return answer;
    }
};

// Both players' input of one frame, as the host pushes it.
std::vector<uint8_t> Combined(int32_t frame) {
    std::vector<uint8_t> both = Peer::InputOf(0, frame);
    const std::vector<uint8_t> second = Peer::InputOf(1, frame);
    both.insert(both.end(), second.begin(), second.end());
    return both;
}

UdpProtocolEvent HostInput(int32_t frame, const std::vector<uint8_t>& bytes) {
    UdpProtocolEvent event(UdpProtocolEvent::Input);
    event.u.input.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
    event.u.input.generation = 0;
    event.u.input.frame = frame;
    return event;
}

class SpectatorTest : public P2PBackendTest {
protected:
    // Two players paired, the first one's machine followed by the spectator, all running.
    static void StartWatched(Peer& a, Peer& b, Watcher& w) {
        Pair(a, b);
        ASSERT_EQ(a.Add(PlayerType::Spectator, 0, w.backend->LocalPort()), RollbackError::Ok);
        ASSERT_TRUE(RunUntilRunning({&a, &b}, {&w.owner}));
    }
};

TEST_F(SpectatorTest, AnswersWhatASpectatorCannotDo) {
    Watcher w(9);
    PlayerRecord record{PlayerType::Remote, 1, Net_Loopback(), 9};
    NetworkStats stats{};
    const RollbackError unsupported[] = {
        w.owner.AddPlayer(&record, nullptr), w.owner.DisconnectPlayer(0), w.owner.GetNetworkStats(&stats, 0),
        w.owner.SetFrameDelay(0, 2),          w.owner.SetDisconnectTimeout(100), w.owner.SetDisconnectNotifyStart(100),
    };
    for (size_t i = 0; i < std::size(unsupported); i++) EXPECT_EQ(unsupported[i], RollbackError::Unsupported) << i;
    const uint8_t local[kInputSize] = {1, 2};
    EXPECT_EQ(w.owner.AddLocalInput(0, local, kInputSize), RollbackError::Ok) << "ignored";
    EXPECT_EQ(w.owner.SyncOnFrame(), RollbackError::Ok) << "the host's frames are agreed on";
    std::vector<uint8_t> bytes;
    EXPECT_EQ(w.Next(&bytes), RollbackError::NotSynchronized);
}

// The host has sent up to frame 9: frame 10 waits for it. The ring holds 64 frames, so frame 10
// is still there when the host has gone on to 73, and lost once frame 74 took its place.
TEST_F(SpectatorTest, AFrameNotSentYetWaitsAndAnOverwrittenOneIsLost) {
    struct Case {
        int32_t lastSent;
        RollbackError answer;
    };
    for (const Case& c : {Case{9, RollbackError::PredictionThreshold}, Case{73, RollbackError::Ok},
                          Case{74, RollbackError::GeneralFailure}}) {
        Watcher w(9);
        w.backend->OnHostEvent(UdpProtocolEvent(UdpProtocolEvent::Synchronized));
        ASSERT_FALSE(w.backend->Synchronizing());
        std::vector<uint8_t> bytes;
        for (int32_t f = 0; f <= 9; f++) {
            w.backend->OnHostEvent(HostInput(f, Combined(f)));
            ASSERT_EQ(w.Next(&bytes), RollbackError::Ok) << f;
            EXPECT_EQ(bytes, Combined(f)) << f;
        }
        for (int32_t f = 10; f <= c.lastSent; f++) w.backend->OnHostEvent(HostInput(f, Combined(f)));
        EXPECT_EQ(w.Next(&bytes), c.answer) << c.lastSent;
        if (c.answer == RollbackError::Ok) {
            EXPECT_EQ(bytes, Combined(10));
        }
        EXPECT_EQ(w.backend->NextFrame(), c.answer == RollbackError::Ok ? 11 : 10) << c.lastSent;
    }
    const std::vector<SessionEventCode> events = {SessionEventCode::SynchronizedWithPeer, SessionEventCode::Running};
    Watcher once(9);
    once.backend->OnHostEvent(UdpProtocolEvent(UdpProtocolEvent::Synchronized));
    once.backend->OnHostEvent(UdpProtocolEvent(UdpProtocolEvent::Synchronized));
    EXPECT_EQ(once.events, events) << "a second handshake does not start the game again";
}

// Inputs a host could not have sent (a frame before the first, another size than the two players'
// together) never reach the ring: they are dropped with a log line and the frame still waits.
TEST_F(SpectatorTest, HostInputsOfANegativeFrameOrTheWrongSizeAreDropped) {
    Watcher w(9);
    w.backend->OnHostEvent(UdpProtocolEvent(UdpProtocolEvent::Synchronized));
    LogCapture log;
    struct Case {
        int32_t frame;
        int32_t size;
        const char* line;
    };
    for (const Case& c : {Case{-1, 4, "Dropping spectator input (0, -1) of 4 bytes: the session's frames have 4.\n"},
                          Case{-64, 4, "Dropping spectator input (0, -64) of 4 bytes: the session's frames have 4.\n"},
                          Case{0, 2, "Dropping spectator input (0, 0) of 2 bytes: the session's frames have 4.\n"},
                          Case{0, 30, "Dropping spectator input (0, 0) of 30 bytes: the session's frames have 4.\n"}}) {
        const std::vector<uint8_t> bytes(static_cast<size_t>(c.size), 0x5A);
        w.backend->OnHostEvent(HostInput(c.frame, bytes));
        EXPECT_EQ(log.Count(c.line), 1) << c.frame << " " << c.size;
        std::vector<uint8_t> got;
        EXPECT_EQ(w.Next(&got), RollbackError::PredictionThreshold) << c.frame << " " << c.size;
    }
    w.backend->OnHostEvent(HostInput(0, Combined(0)));
    std::vector<uint8_t> got;
    EXPECT_EQ(w.Next(&got), RollbackError::Ok);
    EXPECT_EQ(got, Combined(0));
}

// A host text that does not parse is logged; the spectator goes on, waiting for a host it never
// reaches.
TEST_F(SpectatorTest, AHostAddressThatDoesNotParseIsLogged) {
    LogCapture log;
    Watcher w(9, "no host here\n");
    EXPECT_TRUE(log.Has("Failed to parse host address no host here\n\n"));
    EXPECT_EQ(w.owner.Poll(), RollbackError::Ok);
    EXPECT_TRUE(w.backend->Synchronizing());
}

// A host at frame 43 whose peer has confirmed up to 41: the confirmed frame is 41, every frame up
// to it is pushed to the spectator exactly once, and the spectator replays each with both
// players' inputs as they were sent, then waits at 42.
TEST_F(SpectatorTest, ASpectatorReplaysEveryFrameTheHostConfirmsExactlyOnce) {
    Peer a(2);
    Peer b(2);
    Watcher w(a.Port());
    StartWatched(a, b, w);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(w.backend->Synchronizing());
    const std::vector<SessionEventCode> started = {SessionEventCode::SynchronizedWithPeer, SessionEventCode::Running};
    ASSERT_GE(w.events.size(), 2u);
    EXPECT_EQ(std::vector<SessionEventCode>(w.events.end() - 2, w.events.end()), started);

    LogCapture log;
    Play({&a, &b}, 42, {&w.owner});
    for (int i = 0; i < 2; i++) ASSERT_TRUE(a.Frame()) << "the host runs two frames ahead";
    for (int i = 0; i < 30; i++) {
        Rollback_AdvanceManualClock(16);
        a.owner.Poll();
        b.owner.Poll();
        w.owner.Poll();
    }
    EXPECT_EQ(a.backend->LocalConnectStatus(0).LastFrame(), 43);
    EXPECT_EQ(a.backend->LocalConnectStatus(1).LastFrame(), 41);
    EXPECT_EQ(a.owner.GetConfirmedFrame(), 41);
    for (int32_t f = 0; f <= 42; f++)
        EXPECT_EQ(log.Count("pushing frame " + std::to_string(f) + " to spectators.\n"), f <= 41 ? 1 : 0) << f;

    for (int32_t f = 0; f <= 41; f++) {
        std::vector<uint8_t> bytes;
        ASSERT_EQ(w.Next(&bytes), RollbackError::Ok) << f;
        std::vector<uint8_t> expected = a.sent.at(f);
        expected.insert(expected.end(), b.sent.at(f).begin(), b.sent.at(f).end());
        EXPECT_EQ(bytes, expected) << f;
    }
    std::vector<uint8_t> bytes;
    EXPECT_EQ(w.Next(&bytes), RollbackError::PredictionThreshold);
}

// The host gives player 1 up (at the last frame it has of its input) and plays on alone: the
// spectator replays every frame with the host's own inputs and disconnect flags, the player's input
// absent from the frame after its last, as the host's frames had it.
TEST_F(SpectatorTest, ASpectatorFlagsAPlayerItsHostGaveUpFromTheSameFrame) {
    Peer a(2);
    Peer b(2);
    Watcher w(a.Port());
    StartWatched(a, b, w);
    if (HasFatalFailure()) return;
    Play({&a, &b}, 20, {&w.owner});
    const int32_t last = a.backend->LocalConnectStatus(1).LastFrame();
    ASSERT_GE(last, 10);
    ASSERT_EQ(a.owner.DisconnectPlayer(1), RollbackError::Ok);
    for (int i = 0; i < 20; i++) {
        ASSERT_TRUE(a.Frame()) << i;
        Rollback_AdvanceManualClock(16);
        w.owner.Poll();
    }
    for (int i = 0; i < 10; i++) {
        Rollback_AdvanceManualClock(16);
        a.owner.Poll();
        w.owner.Poll();
    }
    const int32_t confirmed = a.owner.GetConfirmedFrame();
    ASSERT_GT(confirmed, last + 10);
    for (int32_t f = 0; f <= confirmed; f++) {
        std::vector<uint8_t> bytes;
        int32_t flags = -1;
        ASSERT_EQ(w.Next(&bytes, &flags), RollbackError::Ok) << f;
        EXPECT_EQ(bytes, a.byFrame.at(f)) << f;
        EXPECT_EQ(flags, a.flagsByFrame.at(f)) << f;
        EXPECT_EQ(flags, f > last ? 2 : 0) << f;
    }
}

} // namespace
