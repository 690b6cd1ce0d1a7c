#pragma once

// Backends on loopback ports in one process, each with a toy game as its listener, on the core's
// manual clock: the peers of the peer-to-peer and spectator tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/net/net_layer.h"
#include "rollback/backends/p2p_backend.h"
#include "rollback/backends/spectator_backend.h"
#include "rollback/core/rollback_clock.h"
#include "rollback/toy_game.h"

constexpr int32_t kInputSize = 2;
constexpr uint32_t kPeerClockStart = 200000;

// One peer: its toy game, its session and backend, and every frame's inputs as last simulated
// (a re-simulated frame overwrites what its prediction gave).
struct Peer : ToyGame {
    RollbackSession owner;
    Peer2PeerBackend* backend = nullptr;
    int32_t local = -1;
    std::map<int32_t, std::vector<uint8_t>> byFrame;
    std::map<int32_t, int32_t> flagsByFrame;
    std::map<int32_t, std::vector<uint8_t>> sent;

    Peer(int32_t players, uint16_t port = 0) : ToyGame(players, kInputSize) {
        auto made = std::make_unique<Peer2PeerBackend>(this, port, players, kInputSize, 0);
        backend = made.get();
        owner.backend = std::move(made);
        session = &owner;
    }
    uint16_t Port() const { return backend->LocalPort(); }
    RollbackError Add(PlayerType type, int32_t number, uint16_t port) {
        PlayerRecord record{type, number, Net_Loopback(), port};
        int32_t handle = -1;
        const RollbackError answer = owner.AddPlayer(&record, &handle);
        if (answer == RollbackError::Ok && type == PlayerType::Local) local = handle;
        return answer;
    }
    static std::vector<uint8_t> InputOf(int32_t player, int32_t frame) {
        return {static_cast<uint8_t>(frame * (3 + 2 * player) + player), static_cast<uint8_t>(player * 16 + frame % 3)};
    }
    // One frame as the game plays it; false when the session holds the frame back.
    bool Frame() {
        const int32_t frame = backend->FrameCount();
        const std::vector<uint8_t> mine = InputOf(local, frame);
        if (owner.AddLocalInput(local, mine.data(), kInputSize) != RollbackError::Ok) return false;
        sent[frame] = mine;
        return Step() == RollbackError::Ok;
    }
    RollbackError Step() {
        int32_t flags = 0;
        const int32_t frame = backend->FrameCount();
        const RollbackError synced = owner.SyncInput(inputs.data(), static_cast<int32_t>(inputs.size()), &flags);
        if (synced != RollbackError::Ok) return synced;
        byFrame[frame] = inputs;
        flagsByFrame[frame] = flags;
        state = ToyStep(state, inputs.data(), static_cast<int32_t>(inputs.size()));
        return owner.AdvanceFrame();
    }
    bool AdvanceFrame() override {
        advances++;
        Step();
        return true;
    }
    int Count(SessionEventCode code) const { return static_cast<int>(std::count(events.begin(), events.end(), code)); }
};

class P2PBackendTest : public ::testing::Test {
protected:
    void SetUp() override { Rollback_SetManualClock(kPeerClockStart); }
    void TearDown() override { Rollback_UseSystemClock(); }

    // Two players, each the other's remote.
    static void Pair(Peer& a, Peer& b) {
        ASSERT_EQ(a.Add(PlayerType::Local, 1, 0), RollbackError::Ok);
        ASSERT_EQ(a.Add(PlayerType::Remote, 2, b.Port()), RollbackError::Ok);
        ASSERT_EQ(b.Add(PlayerType::Remote, 1, a.Port()), RollbackError::Ok);
        ASSERT_EQ(b.Add(PlayerType::Local, 2, 0), RollbackError::Ok);
    }
    // Polls every peer (and every watcher) every 10 ms until all peers are running (or 20 s pass).
    // Before the clock moves on, a datagram one of them sent and none received yet is waited for:
    // on a loaded machine the system may hand a loopback datagram to its socket some time after
    // the send returned, and the manual clock would otherwise run the handshake's time-outs past
    // it in no real time at all.
    static bool RunUntilRunning(const std::vector<Peer*>& peers, const std::vector<RollbackSession*>& watchers = {}) {
        std::vector<const Udp*> sockets;
        for (Peer* p : peers) sockets.push_back(&p->backend->Transport());
        for (RollbackSession* w : watchers)
            if (auto* spectator = dynamic_cast<SpectatorBackend*>(w->GetBackend())) sockets.push_back(&spectator->Transport());
        uint64_t sentElsewhere = 0;
        for (int i = 0; i < 2000; i++) {
            Rollback_AdvanceManualClock(10);
            bool all = true;
            for (RollbackSession* w : watchers) w->Poll();
            for (Peer* p : peers) {
                p->owner.Poll();
                all = all && !p->backend->Synchronizing();
            }
            if (all) return true;
            AwaitDatagramOnTheWay(sockets, &sentElsewhere);
        }
        return false;
    }
    // Waits until one of the sockets has a datagram to read while more were sent among them than
    // received. Datagrams that went to sockets of no session here (a hand-written peer, a port
    // nobody holds) never arrive: once the wait's guard ends they are counted as sent elsewhere.
    static void AwaitDatagramOnTheWay(const std::vector<const Udp*>& sockets, uint64_t* sentElsewhere) {
        uint64_t sent = 0;
        uint64_t received = 0;
        std::vector<NetHandle> handles;
        for (const Udp* udp : sockets) {
            sent += udp->stats().packetsSent;
            received += udp->stats().packetsReceived;
            if (auto* socket = dynamic_cast<const UdpSocket*>(udp->backend())) handles.push_back(socket->handle());
        }
        if (sent <= received + *sentElsewhere || handles.empty()) return;
        const std::unique_ptr<bool[]> readable(new bool[handles.size()]);
        const int ready = Net_PollReadableFor(handles.data(), static_cast<int32_t>(handles.size()), readable.get(),
                                              kDeliveryGuardMs);
        if (ready <= 0) *sentElsewhere = sent - received;
    }
    static constexpr int32_t kDeliveryGuardMs = 250;
    // Every peer plays until it has played `frames` frames; a frame held back is tried again on
    // the next tick. Watchers are polled every tick.
    static void Play(const std::vector<Peer*>& peers, int32_t frames, const std::vector<RollbackSession*>& watchers = {}) {
        for (int i = 0; i < 20 * frames; i++) {
            Rollback_AdvanceManualClock(16);
            for (RollbackSession* w : watchers) w->Poll();
            bool done = true;
            for (Peer* p : peers) {
                if (p->backend->FrameCount() < frames) {
                    if (!p->Frame()) p->owner.Poll();
                    done = false;
                } else {
                    p->owner.Poll();
                }
            }
            if (done) return;
        }
    }
};
