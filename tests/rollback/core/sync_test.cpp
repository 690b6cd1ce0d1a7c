#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "rollback/core/fletcher32.h"
#include "rollback/core/sync.h"
#include "rollback/core/time_sync.h"
#include "rollback/toy_game.h"

namespace {

// A two-player synchroniser over the toy game, driven as the peer-to-peer backend drives it:
// player 0 is local, player 1's inputs arrive when the test delivers them.
struct SyncRig {
    explicit SyncRig(const ConnectStatus* status = nullptr) : sync(status) {
        SyncConfig config;
        config.listener = &game;
        config.num_prediction_frames = 8;
        config.num_players = 2;
        config.input_size = 1;
        sync.Init(config);
        game.sync = &sync;
    }
    // One frame: the local input, then the simulation and the next frame.
    bool Frame(uint8_t local) {
        if (!AddLocal(local)) return false;
        game.SimulateSyncFrame();
        return true;
    }
    bool AddLocal(uint8_t local) {
        GameInput input;
        input.Init(&local, 1);
        return sync.AddLocalInput(0, input);
    }
    void Remote(int32_t frame, uint8_t bits, int32_t generation = 0) {
        GameInput input;
        input.Init(&bits, 1);
        input.generation = generation;
        input.frame = frame;
        sync.AddRemoteInput(1, input);
    }

    ToyGame game{2, 1};
    Sync sync;
};

// The toy game's state after `frames` frames of the given inputs, computed without any rollback.
ToyState Reference(int32_t frames, uint8_t (*local)(int32_t), uint8_t (*remote)(int32_t)) {
    ToyState state{};
    for (int32_t f = 0; f < frames; f++) {
        const uint8_t inputs[2] = {local(f), remote(f)};
        state = ToyStep(state, inputs, 2);
    }
    return state;
}

uint8_t LocalOf(int32_t f) { return static_cast<uint8_t>(f + 1); }
// Player 1 pressed nothing until frame 5, then held 0x30.
uint8_t RemoteOf(int32_t f) { return f < 5 ? 0 : 0x30; }

TEST(Sync, LocalInputStopsAtThePredictionBarrier) {
    LogCapture log;
    SyncRig rig;
    for (int32_t f = 0; f < 8; f++) EXPECT_TRUE(rig.Frame(LocalOf(f))) << f;
    EXPECT_EQ(rig.sync.GetFrameCount(), 8);
    EXPECT_FALSE(rig.AddLocal(9));
    EXPECT_TRUE(log.Has("Rejecting input from emulator: reached prediction barrier.\n"));
    // The state before the first frame and after each of the eight.
    EXPECT_EQ(rig.game.saves, 9);
    rig.sync.SetLastConfirmedFrame(0);
    EXPECT_FALSE(rig.AddLocal(9));
    rig.sync.SetLastConfirmedFrame(1);
    EXPECT_TRUE(rig.AddLocal(9));
}

// Nine frames with player 1 predicted to press nothing; its real inputs arrive late and differ
// from frame 5 on.
void PlayNineFramesThenDeliverTheRemote(SyncRig& rig) {
    for (int32_t f = 0; f < 9; f++) {
        if (f == 8) rig.sync.SetLastConfirmedFrame(4);
        ASSERT_TRUE(rig.Frame(LocalOf(f))) << f;
    }
    for (int32_t f = 0; f <= 5; f++) rig.Remote(f, RemoteOf(f));
    EXPECT_EQ(rig.sync.Queue(1).GetFirstIncorrectFrame(), 5);
}

TEST(Sync, AMispredictionRollsBackAndSimulatesTheFramesAgain) {
    LogCapture log;
    SyncRig rig;
    PlayNineFramesThenDeliverTheRemote(rig);
    const int advancesBefore = rig.game.advances;
    EXPECT_TRUE(rig.sync.CheckSimulation());
    EXPECT_EQ(rig.game.advances - advancesBefore, 4);
    EXPECT_EQ(rig.sync.GetFrameCount(), 9);
    EXPECT_EQ(rig.sync.RollbackFrames(), 4);
    EXPECT_FALSE(rig.sync.InRollback());
    EXPECT_EQ(rig.game.loadedFrames, std::vector<int32_t>{5});
    EXPECT_TRUE(rig.game.state == Reference(9, LocalOf, RemoteOf));
    // The re-simulated frames saw the corrected input, predicted forward from frame 5.
    for (size_t i = rig.game.seen.size() - 4; i < rig.game.seen.size(); i++) EXPECT_EQ(rig.game.seen[i][1], 0x30) << i;
    EXPECT_TRUE(log.Has("Reset from: 9, to: 5. Now catching up one frame at the time!\n"));
    EXPECT_TRUE(log.Has("considering incorrect frame 5 reported by queue 1.\n"));
    // The saves of the re-simulation replaced the mispredicted ones: the checksum of frame 9 is
    // that of the corrected state.
    const SavedFrame& last = rig.sync.GetLastSavedFrame();
    EXPECT_EQ(last.frame, 9);
    const ToyState reference = Reference(9, LocalOf, RemoteOf);
    EXPECT_EQ(static_cast<uint32_t>(last.checksum), Fletcher32(&reference, sizeof reference));
}

TEST(Sync, AFrameTheListenerRefusesEndsTheResimulationAtTheStateBeforeIt) {
    LogCapture log;
    SyncRig rig;
    PlayNineFramesThenDeliverTheRemote(rig);
    rig.game.refuseAdvance = rig.game.advances + 3;
    EXPECT_TRUE(rig.sync.CheckSimulation());
    EXPECT_EQ(rig.sync.GetFrameCount(), 7);
    EXPECT_EQ(rig.game.loadedFrames, (std::vector<int32_t>{5, 7}));
    EXPECT_TRUE(rig.game.state == Reference(7, LocalOf, RemoteOf));
    EXPECT_FALSE(rig.sync.InRollback());
    EXPECT_TRUE(log.Has("AdjustSimulation expected framecount: 9, resulting framecount: 7, _reset_on_frame: -1.\n"));
}

TEST(Sync, AStateThatCannotBeLoadedStopsTheRollbackWithTheCountersWhole) {
    SyncRig rig;
    PlayNineFramesThenDeliverTheRemote(rig);
    const int32_t head = rig.sync.Saved().head;
    const ToyState before = rig.game.state;
    rig.game.failLoads = true;
    EXPECT_FALSE(rig.sync.CheckSimulation());
    EXPECT_EQ(rig.game.loads, 1);
    EXPECT_EQ(rig.game.advances, 0);
    EXPECT_EQ(rig.sync.GetFrameCount(), 9);
    EXPECT_EQ(rig.sync.RollbackFrames(), 0);
    EXPECT_FALSE(rig.sync.InRollback());
    EXPECT_EQ(rig.sync.Saved().head, head);
    EXPECT_TRUE(rig.game.state == before);
}

// A rollback to a frame the ring has let go (or never held) is refused, not asserted: the state,
// the counters and the ring stay as they were.
TEST(Sync, ARollbackPastTheSavedRingIsRefusedWithTheCountersWhole) {
    SyncRig rig;
    rig.sync.SetLastConfirmedFrame(20);
    for (int32_t f = 0; f < 14; f++) ASSERT_TRUE(rig.Frame(LocalOf(f))) << "frame " << f;
    ASSERT_EQ(rig.sync.OldestSavedFrame(), 14 - SavedState::kFrames + 1);
    for (const int32_t frame : {-1, 0, 14 - SavedState::kFrames}) {
        const int32_t head = rig.sync.Saved().head;
        const ToyState before = rig.game.state;
        EXPECT_EQ(rig.sync.FindSavedFrameIndex(frame), -1) << frame;
        EXPECT_FALSE(rig.sync.AdjustSimulation(frame)) << frame;
        EXPECT_EQ(rig.game.loads, 0);
        EXPECT_EQ(rig.sync.GetFrameCount(), 14);
        EXPECT_FALSE(rig.sync.InRollback());
        EXPECT_EQ(rig.sync.Saved().head, head);
        EXPECT_TRUE(rig.game.state == before);
    }
    EXPECT_TRUE(rig.sync.AdjustSimulation(rig.sync.OldestSavedFrame()));
    EXPECT_EQ(rig.game.loads, 1);
    EXPECT_EQ(rig.sync.GetFrameCount(), 14);
}

TEST(Sync, AFailedSyncOnFrameReloadsTheFrameAtTheNextCheck) {
    LogCapture log;
    SyncRig rig;
    for (int32_t f = 0; f < 12; f++) {
        ASSERT_TRUE(rig.Frame(LocalOf(f)));
        if (f <= 10) rig.Remote(f, 0);
        rig.sync.SetLastConfirmedFrame(f < 10 ? f : 10);
    }
    ASSERT_TRUE(rig.AddLocal(LocalOf(12)));
    const ToyState atTwelve = rig.game.state;
    // The frame runs, and asks to synchronise while player 1 has confirmed only frame 10.
    rig.sync.SynchronizeInputs(rig.game.inputs.data(), 2);
    rig.game.state = ToyStep(rig.game.state, rig.game.inputs.data(), 2);
    const bool active[2] = {true, true};
    EXPECT_FALSE(rig.sync.SyncOnFrame(active));
    EXPECT_EQ(rig.sync.ResetOnFrame(), 12);
    EXPECT_TRUE(log.Has("SyncOnFrame _framecount: 12, min_confirmed_frame: 10.\n"));
    EXPECT_EQ(rig.sync.Queue(1).Prediction().frame, 11);

    EXPECT_TRUE(rig.sync.CheckSimulation());
    EXPECT_EQ(rig.game.loadedFrames, std::vector<int32_t>{12});
    EXPECT_TRUE(rig.game.state == atTwelve);
    EXPECT_EQ(rig.sync.GetFrameCount(), 12);
    EXPECT_EQ(rig.sync.ResetOnFrame(), -1);
    // Frame 11 ran on the prediction and is not run again: its input is still checked when it comes.
    EXPECT_EQ(rig.sync.Queue(1).Prediction().frame, 11);
    EXPECT_TRUE(log.Has("CheckSimulation resetting state to _framecount: 12.\n"));
    EXPECT_EQ(rig.sync.GetGeneration(), 0);
}

TEST(Sync, ASuccessfulSyncOnFrameStartsAGeneration) {
    LogCapture log;
    SyncRig rig;
    for (int32_t f = 0; f < 30; f++) {
        ASSERT_TRUE(rig.AddLocal(LocalOf(f)));
        rig.Remote(f, 2);
        rig.game.SimulateSyncFrame();
        rig.sync.SetLastConfirmedFrame(f);
    }
    ASSERT_TRUE(rig.AddLocal(LocalOf(30)));
    rig.Remote(30, 2);
    rig.sync.SynchronizeInputs(rig.game.inputs.data(), 2);
    const bool active[2] = {true, true};
    EXPECT_TRUE(rig.sync.SyncOnFrame(active));
    EXPECT_TRUE(log.Has("SyncOnFrame sync succeeded!.\n"));
    EXPECT_EQ(rig.sync.GetGeneration(), 31);
    EXPECT_EQ(rig.sync.GetLastConfirmedFrame(), 30);
    rig.sync.IncrementFrame();

    rig.Remote(31, 9, 0);
    EXPECT_TRUE(log.Has("Dropping received input from old generation frame (0, 31).\n"));
    EXPECT_EQ(rig.sync.Queue(1).LastAddedFrame(), 30);
    // The new generation's inputs go in, and frame 31 reads them.
    ASSERT_TRUE(rig.AddLocal(0x40));
    rig.Remote(31, 0x11, 31);
    EXPECT_EQ(rig.sync.Queue(1).LastAddedGeneration(), 31);
    uint8_t values[2] = {};
    EXPECT_EQ(rig.sync.SynchronizeInputs(values, 2), 0);
    EXPECT_EQ(values[0], 0x40);
    EXPECT_EQ(values[1], 0x11);
}

// Every state the ring holds is that of its frame in a run without rollbacks: none left behind by
// a rollback can be loaded.
void ExpectRingMatchesReference(const Sync& sync, uint8_t (*local)(int32_t), uint8_t (*remote)(int32_t)) {
    for (const SavedFrame& saved : sync.Saved().frames) {
        if (saved.state == nullptr) continue;
        const ToyState reference = Reference(saved.frame, local, remote);
        EXPECT_EQ(static_cast<uint32_t>(saved.checksum), Fletcher32(&reference, sizeof reference)) << saved.frame;
    }
}

std::vector<int32_t> SavedFrames(const Sync& sync) {
    std::vector<int32_t> frames;
    for (const SavedFrame& saved : sync.Saved().frames)
        if (saved.state != nullptr) frames.push_back(saved.frame);
    std::sort(frames.begin(), frames.end());
    return frames;
}

// Saving only what a rollback can reach: a frame whose remote input is here when it is saved is
// not, but for one a prediction window after the last saved; the remote input of frames 12 on
// comes late and differs, and the rollback to 12 ends where a run without one would, its
// re-simulated frames (their inputs all here now) not saved again, and the states saved for them
// on the way left behind let go.
TEST(Sync, OnlyFramesARollbackCanReachAreSaved) {
    LogCapture log;
    SyncRig rig;
    rig.sync.SaveOnlyReachableFrames(true);
    auto remote = [](int32_t f) -> uint8_t { return f < 12 ? static_cast<uint8_t>(f * 3) : 0x40; };
    for (int32_t f = 0; f < 16; f++) {
        // The remote player's input two frames ahead, as a peer with an input delay of 2 sends it.
        for (int32_t r = f; r <= f + 2 && r < 12; r++)
            if (rig.sync.Queue(1).LastAddedFrame() < r) rig.Remote(r, remote(r));
        rig.sync.SetLastConfirmedFrame(std::min(f, 11));
        ASSERT_TRUE(rig.Frame(LocalOf(f))) << f;
    }
    // Frame 0 (the first), 8 (a window after it) and 12 to 16 (their remote input not here).
    EXPECT_EQ(SavedFrames(rig.sync), (std::vector<int32_t>{0, 8, 12, 13, 14, 15, 16}));
    EXPECT_TRUE(log.Has("=== Not saving frame 5: every input of it is here.\n"));
    for (int32_t r = 12; r <= 16; r++) rig.Remote(r, remote(r));
    const int savesBefore = rig.game.saves;
    ASSERT_TRUE(rig.sync.CheckSimulation());
    EXPECT_EQ(rig.game.loadedFrames, std::vector<int32_t>{12});
    EXPECT_EQ(rig.sync.GetFrameCount(), 16);
    EXPECT_TRUE(rig.game.state == Reference(16, LocalOf, remote));
    EXPECT_EQ(rig.game.saves, savesBefore) << "frames 13 to 16: their inputs are here, frame 12 a window away";
    EXPECT_EQ(SavedFrames(rig.sync), (std::vector<int32_t>{0, 8, 12})) << "those saved before on the way left go";
    ExpectRingMatchesReference(rig.sync, LocalOf, remote);
}

// A rollback to a frame that was not saved (a disconnect names the player's last frame, whose
// input was here) starts from the last frame saved before it and simulates the frames between
// again; the states saved after that frame are let go.
TEST(Sync, ARollbackToAFrameNotSavedStartsFromTheLastOneBefore) {
    LogCapture log;
    SyncRig rig;
    rig.sync.SaveOnlyReachableFrames(true);
    auto remote = [](int32_t f) -> uint8_t { return static_cast<uint8_t>(f * 5 + 1); };
    rig.Remote(0, remote(0));
    for (int32_t f = 0; f < 11; f++) {
        rig.Remote(f + 1, remote(f + 1));
        rig.sync.SetLastConfirmedFrame(f);
        ASSERT_TRUE(rig.Frame(LocalOf(f))) << f;
    }
    ASSERT_EQ(SavedFrames(rig.sync), (std::vector<int32_t>{0, 8}));
    ASSERT_TRUE(rig.sync.AdjustSimulation(6));
    EXPECT_EQ(rig.game.loadedFrames, std::vector<int32_t>{0});
    EXPECT_EQ(rig.sync.GetFrameCount(), 11);
    EXPECT_EQ(rig.sync.RollbackFrames(), 11);
    EXPECT_TRUE(rig.game.state == Reference(11, LocalOf, remote));
    EXPECT_TRUE(log.Has("Reset from: 11, to: 6. Now catching up one frame at the time!\n"));
    EXPECT_EQ(SavedFrames(rig.sync), (std::vector<int32_t>{0, 8})) << "frame 8 saved again on the way";
    ExpectRingMatchesReference(rig.sync, LocalOf, remote);
    // LoadFrame itself reaches an unsaved frame the same way.
    ASSERT_TRUE(rig.sync.LoadFrame(10));
    EXPECT_EQ(rig.game.loadedFrames, (std::vector<int32_t>{0, 8}));
    EXPECT_EQ(rig.sync.GetFrameCount(), 10);
    EXPECT_TRUE(rig.game.state == Reference(10, LocalOf, remote));
}

// A queue that lacks a confirmed frame gives zero bytes for it.
TEST(Sync, ConfirmedInputsOfAFrameAQueueLacksAreZero) {
    SyncRig rig;
    ASSERT_TRUE(rig.AddLocal(LocalOf(0)));
    rig.Remote(0, 0x21);
    rig.game.SimulateSyncFrame();
    for (int32_t f = 1; f < 3; f++) ASSERT_TRUE(rig.Frame(LocalOf(f)));
    uint8_t values[2];
    std::memset(values, 0xAA, sizeof values);
    EXPECT_EQ(rig.sync.GetConfirmedInputs(values, 2, 0), 0);
    EXPECT_EQ(values[0], LocalOf(0));
    EXPECT_EQ(values[1], 0x21);
    std::memset(values, 0xAA, sizeof values);
    EXPECT_EQ(rig.sync.GetConfirmedInputs(values, 2, 1), 0);
    EXPECT_EQ(values[0], LocalOf(1));
    EXPECT_EQ(values[1], 0);
}

TEST(Sync, ADisconnectedPlayerReadsZeroAfterItsLastFrame) {
    ConnectStatus status[2] = {ConnectStatus::Reset(), ConnectStatus::Reset()};
    EXPECT_EQ(status[0].word, 0xFFFFFFFEu);
    EXPECT_FALSE(status[0].Disconnected());
    EXPECT_EQ(status[0].LastFrame(), -1);
    status[1].SetLastFrame(1);
    status[1].SetDisconnected(true);
    EXPECT_EQ(status[1].word, 3u);
    EXPECT_EQ(status[1].LastFrame(), 1);

    SyncRig rig(status);
    ASSERT_TRUE(rig.AddLocal(5));
    rig.Remote(0, 7);
    uint8_t values[2] = {};
    EXPECT_EQ(rig.sync.SynchronizeInputs(values, 2), 0);
    EXPECT_EQ(values[1], 7);
    rig.sync.IncrementFrame();
    ASSERT_TRUE(rig.AddLocal(5));
    EXPECT_EQ(rig.sync.SynchronizeInputs(values, 2), 0);
    EXPECT_EQ(values[1], 7);
    rig.sync.IncrementFrame();
    ASSERT_TRUE(rig.AddLocal(6));
    EXPECT_EQ(rig.sync.SynchronizeInputs(values, 2), 2);
    EXPECT_EQ(values[0], 6);
    EXPECT_EQ(values[1], 0);
}

TEST(TimeSync, OnlyTheSideBehindByFiveFramesOrMoreWaitsAndNeverOverNine) {
    struct Case {
        int32_t local;
        int32_t remote;
        int32_t frames;
    };
    // Averages over the 40-frame window; the wait is half the difference, rounded.
    const Case cases[] = {
        {0, 0, 0}, {3, 0, 0}, {0, 4, 0}, {0, 5, 3}, {1, 7, 3}, {0, 7, 4}, {0, 18, 9}, {-10, 30, 9}, {2, 1, 0},
    };
    for (const Case& c : cases) {
        TimeSync timeSync;
        GameInput input;
        input.Init(nullptr, 1);
        for (int32_t f = 0; f < 40; f++) {
            input.frame = f;
            timeSync.AdvanceFrame(input, c.local, c.remote);
        }
        EXPECT_EQ(timeSync.RecommendFrameWaitDuration(false), c.frames) << c.local << " against " << c.remote;
    }
}

TEST(TimeSync, TheAverageCoversTheLast40FramesAndIdleInputCanBeRequired) {
    LogCapture log;
    TimeSync timeSync;
    GameInput input;
    input.Init(nullptr, 1);
    // Twenty frames 10 behind average to 5 behind: a wait of 3 (2.5 rounded away from zero).
    for (int32_t f = 0; f < 20; f++) {
        input.frame = f;
        timeSync.AdvanceFrame(input, 0, 10);
    }
    EXPECT_EQ(timeSync.RecommendFrameWaitDuration(false), 3);
    EXPECT_TRUE(log.Has("iteration " + std::to_string(g_Rollback.timeSyncIterations) + ":  sleep frames is 3\n"));
    EXPECT_EQ(timeSync.RecommendFrameWaitDuration(true), 3);
    // An input that changed within the last ten frames rejects the wait.
    input.frame = 20;
    input.bits[0] = 1;
    timeSync.AdvanceFrame(input, 0, 10);
    EXPECT_EQ(timeSync.RecommendFrameWaitDuration(true), 0);
    EXPECT_EQ(timeSync.RecommendFrameWaitDuration(false), 3);
    // Frames 60 and 59 take the slots of frames 20 and 19: 20 frames behind by 10 still wait 3
    // (2.5 rounds away from zero), 19 frames (2.375) no longer do.
    input.frame = 60;
    timeSync.AdvanceFrame(input, 0, 0);
    EXPECT_EQ(timeSync.RecommendFrameWaitDuration(false), 3);
    input.frame = 59;
    timeSync.AdvanceFrame(input, 0, 0);
    EXPECT_EQ(timeSync.RecommendFrameWaitDuration(false), 0);
}

} // namespace
