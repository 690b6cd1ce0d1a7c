#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/random_well512.h"
#include "foundation/run/run_state.h"
#include "foundation/run/timing.h"
#include "objects/instances/instance.h"
#include "rollback/backends/spectator_backend.h"
#include "rollback/frame_driver.h"
#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_hooks.h"
#include "rollback/rollback_package.h"
#include "rollback/session_listener.h"
#include "script/errors/runtime_error.h"
#include "support/saved_floor_hooks.h"

namespace {

constexpr int32_t kDriverMoverId = 100001; // obj_mover's instance

// What the frame pieces saw during one tick, in order, with the read-only depth of the step and
// the draw and what the draw drew from the random generator.
struct DriverLog {
    std::string pieces;
    int32_t stepDepth = -1;
    int32_t drawDepth = -1;
    bool drawSeedLocked = true;
    uint32_t drawn = 0;
    void (*driver)(void*) = &Rollback_FrameDriver;
};
DriverLog g_driverLog;

void DriverPiece(const char* name) {
    if (!g_driverLog.pieces.empty()) g_driverLog.pieces += ' ';
    g_driverLog.pieces += name;
}

void DriverStepPiece(void*) {
    DriverPiece("step");
    g_driverLog.stepDepth = g_Run.ManagedReadOnly;
    Instance_FindById(kDriverMoverId)->i_x += 1.0f;
}

void DriverDrawPiece() {
    DriverPiece("draw");
    g_driverLog.drawDepth = g_Run.ManagedReadOnly;
    g_driverLog.drawSeedLocked = SeedReadOnly;
    // A draw may reseed its own stream and draw from it.
    Random_SetSeed(1234);
    g_driverLog.drawn = Random_Next();
}

constexpr RollbackFrameSteps kDriverSteps = {
    []() -> void* { return nullptr; },
    DriverStepPiece,
    [] {
        g_Run.PendingRoom = ROOM_NONE;
        return false;
    },
    [] { DriverPiece("start"); },
    [] { DriverPiece("io"); },
    DriverDrawPiece,
    [] { DriverPiece("gc"); },
    [](void (*driver)(void*)) { g_driverLog.driver = driver; },
};

// A backend whose answers a case sets; it records the calls the driver makes.
class DriverBackend : public Backend {
public:
    RollbackError localInput = RollbackError::Ok;
    RollbackError advance = RollbackError::Ok;
    // Run inside the poll: a listener call that raises a script error.
    bool pollRaises = false;

    RollbackError Poll() override {
        DriverPiece("poll");
        if (pollRaises) {
            Rollback_Globals().simulateFrame = [] {
                ReportRuntimeError("step raised inside the session");
                return true;
            };
            Rollback_GetSessionListener()->AdvanceFrame();
        }
        return RollbackError::Ok;
    }
    RollbackError AddPlayer(const PlayerRecord*, int32_t*) override { return RollbackError::Ok; }
    RollbackError AddLocalInput(int32_t, const void*, int32_t) override {
        DriverPiece("input");
        return localInput;
    }
    RollbackError SyncInput(void*, int32_t, int32_t* flags) override {
        if (flags != nullptr) *flags = 0;
        return RollbackError::Ok;
    }
    RollbackError AdvanceFrame() override { return advance; }
};

class FrameDriverTest : public RollbackScriptedFrames {
protected:
    FrameDriverTest() : RollbackScriptedFrames(&kDriverSteps) {}
    void SetUp() override {
        RollbackScriptedFrames::SetUp();
        g_driverLog = DriverLog{};
        m_seedLock = SeedReadOnly;
    }
    void TearDown() override {
        g_driverLog = DriverLog{};
        SeedReadOnly = m_seedLock;
        g_Run.ManagedReadOnly = 0;
        Run_SetRollbackActive(0);
        RollbackScriptedFrames::TearDown();
    }

    // A one-player session on a scripted backend, its game running or not yet, the seed locked as
    // a started game has it.
    DriverBackend* StartScripted(bool running) {
        Rollback_Globals().setupClosed = 1;
        SeedReadOnly = true;
        return StartOn(std::make_unique<DriverBackend>(), running);
    }

    // The message of what a tick raised ("" when nothing).
    static std::string TickRaises() {
        try {
            Rollback_FrameDriver(nullptr);
        } catch (const CVVTLException& error) {
            return error.Message();
        }
        return "";
    }

private:
    bool m_seedLock = false;
};

// One tick in each state a session can be in: which pieces run, in which order, read-only where.
TEST_F(FrameDriverTest, EachKindOfTick) {
    struct Case {
        const char* name;
        bool running;
        int32_t localPlayer;
        RollbackError localInput;
        int64_t waitFromNow; // 0: no time-sync wait
        const char* pieces;
        int32_t stepDepth; // -1: no step
        int64_t frame;
    };
    const Case cases[] = {
        {"before the game runs", false, 0, RollbackError::Ok, 0, "start poll io step draw gc", 1, 5},
        {"running", true, 0, RollbackError::Ok, 0, "start poll io input step draw gc", 0, 6},
        {"input refused", true, 0, RollbackError::PredictionThreshold, 0, "start poll io input draw gc", -1, 5},
        {"no local player", true, -1, RollbackError::Ok, 0, "start poll io step draw gc", 0, 6},
        {"time-sync wait", true, 0, RollbackError::Ok, 60'000'000, "start poll gc", -1, 5},
        {"time-sync wait over", true, 0, RollbackError::Ok, -1, "start poll io input step draw gc", 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rollback_ResetGlobals();
        g_driverLog = DriverLog{};
        DriverBackend* backend = StartScripted(c.running);
        backend->localInput = c.localInput;
        RollbackGlobals& globals = Rollback_Globals();
        globals.localPlayerId = c.localPlayer;
        globals.currentFrame = 5;
        if (c.waitFromNow != 0) globals.timeSyncWaitUntil = Timing_Time() + c.waitFromNow;

        Rollback_FrameDriver(nullptr);

        EXPECT_EQ(g_driverLog.pieces, c.pieces);
        EXPECT_EQ(g_driverLog.stepDepth, c.stepDepth);
        EXPECT_EQ(globals.currentFrame, c.frame);
        EXPECT_EQ(g_Run.ManagedReadOnly, 0) << "the depth comes back down";
        if (g_driverLog.pieces.find("draw") != std::string::npos) {
            EXPECT_EQ(g_driverLog.drawDepth, 1) << "managed instances are read-only while drawing";
            EXPECT_FALSE(g_driverLog.drawSeedLocked) << "the draw may reseed its stream";
        }
        EXPECT_TRUE(SeedReadOnly) << "the seed is locked again after the draw";
        if (c.waitFromNow > 0) {
            EXPECT_GT(globals.timeSyncWaitUntil, 0) << "still waiting";
        } else {
            EXPECT_EQ(globals.timeSyncWaitUntil, 0);
        }
    }
}

// The draw runs on its own random stream: whatever it draws or reseeds, the simulation's stream is
// where it was, and the draw's stream goes on from where it stopped.
TEST_F(FrameDriverTest, TheDrawLeavesTheSimulationsRandomStream) {
    StartScripted(true);
    Random_SetSeed(99);
    RandomState before{};
    Random_GetState(&before);

    Rollback_FrameDriver(nullptr);

    RandomState after{};
    Random_GetState(&after);
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
    RandomState draw{};
    Random_SetSeed(1234);
    const uint32_t expected = Random_Next();
    Random_GetState(&draw);
    EXPECT_EQ(g_driverLog.drawn, expected);
    EXPECT_EQ(0, std::memcmp(&Rollback_Globals().drawRandomState, &draw, sizeof draw)) << "the draw's stream is kept";
}

// Leaving ends the session at the next tick and reopens the setup; the settings a game made before
// its session stay.
TEST_F(FrameDriverTest, LeavingResetsTheGameSide) {
    StartScripted(true);
    RollbackGlobals& globals = Rollback_Globals();
    Run_SetRollbackActive(1);
    globals.inputFrameDelay = 3;
    globals.playerObjectIndex = 2;
    globals.useRandomInput = 0;
    globals.currentFrame = 40;
    globals.eventId = 1004;
    globals.syncOnFramePending = 1;
    globals.playerInfo[0] = PlayerInfo{};
    globals.playerObjects[0] = kDriverMoverId;
    globals.leaveRequested = 1;

    Rollback_FrameDriver(nullptr);

    EXPECT_EQ(g_driverLog.pieces, "") << "nothing else runs on the tick that resets";
    EXPECT_EQ(Said(), "Resetting the game state\n");
    EXPECT_EQ(globals.session, nullptr);
    EXPECT_EQ(g_driverLog.driver, nullptr) << "the frame driver is taken out";
    EXPECT_EQ(Run_IsRollbackActive(), 0);
    EXPECT_EQ(globals.setupClosed, 0);
    EXPECT_EQ(globals.leaveRequested, 0);
    EXPECT_EQ(globals.gameRunning, 0);
    EXPECT_EQ(globals.numPlayers, 0);
    EXPECT_EQ(globals.localPlayerId, -1);
    EXPECT_EQ(globals.currentFrame, 0);
    EXPECT_EQ(globals.eventId, 0);
    EXPECT_EQ(globals.eventParam, nullptr);
    EXPECT_EQ(globals.syncOnFramePending, 0);
    EXPECT_TRUE(globals.playerInfo.empty());
    EXPECT_TRUE(globals.playerObjects.empty());
    EXPECT_EQ(Rollback_GetInputSize(), 0) << "the input definitions go";
    EXPECT_EQ(globals.inputFrameDelay, 3);
    EXPECT_EQ(globals.playerObjectIndex, 2);
    EXPECT_EQ(globals.useRandomInput, 0);
    EXPECT_TRUE(SeedReadOnly) << "the seed lock stays";

    // With no session the next tick runs nothing.
    Rollback_FrameDriver(nullptr);
    EXPECT_EQ(g_driverLog.pieces, "");
}

// A state the session cannot load back ends the session: the tick reports it, and the next one
// resets instead of simulating on.
TEST_F(FrameDriverTest, AStateThatCannotBeLoadedEndsTheSession) {
    DriverBackend* backend = StartScripted(true);
    backend->advance = RollbackError::GeneralFailure;

    EXPECT_NE(TickRaises().find("Rollback state could not be restored, leaving the session"), std::string::npos);
    EXPECT_EQ(Rollback_Globals().leaveRequested, 1);
    EXPECT_EQ(g_Run.ManagedReadOnly, 0);
    EXPECT_TRUE(SeedReadOnly);

    g_driverLog.pieces.clear();
    EXPECT_EQ(TickRaises(), "");
    EXPECT_EQ(Rollback_Globals().session, nullptr);
    EXPECT_EQ(g_driverLog.pieces, "");
}

// A script error caught by the listener inside a session call is raised once that call returns;
// the rest of the tick does not run.
TEST_F(FrameDriverTest, AListenerErrorIsRaisedAfterTheSessionCall) {
    DriverBackend* backend = StartScripted(true);
    backend->pollRaises = true;

    EXPECT_NE(TickRaises().find("step raised inside the session"), std::string::npos);
    EXPECT_EQ(g_driverLog.pieces, "start poll");
    EXPECT_EQ(Rollback_Globals().listenerError, nullptr) << "raised once";
    EXPECT_EQ(Rollback_Globals().leaveRequested, 0) << "the session goes on";
}

// A spectator's tick replays the frames it has waiting, up to 16 besides its own. Its host goes on
// one frame a tick; held up for 40 of them (a stall of its process), the spectator is level again
// within three ticks, so that a second stall as long still finds every frame in its ring of 64,
// where one frame a tick would have stayed 40 behind and lost frames to the second stall. Every
// frame is replayed once, in order.
TEST_F(FrameDriverTest, ASpectatorBehindItsHostCatchesUpABoundedNumberOfFramesATick) {
    Rollback_InstallDefaultInputs();
    const int32_t size = Rollback_GetInputSize();
    Rollback_Globals().setupClosed = 1;
    SeedReadOnly = true;
    SpectatorBackend* spectator =
        StartOn(std::make_unique<SpectatorBackend>(nullptr, 0, 1, size, "127.0.0.1", 9), true);
    Rollback_Globals().localPlayerId = -1;
    spectator->OnHostEvent(UdpProtocolEvent(UdpProtocolEvent::Synchronized));
    int32_t sent = 0;
    const auto hostSends = [&](int32_t frames) {
        for (int32_t i = 0; i < frames; ++i, ++sent) {
            const std::vector<uint8_t> bytes(static_cast<size_t>(size), static_cast<uint8_t>(sent));
            UdpProtocolEvent event(UdpProtocolEvent::Input);
            event.u.input.Init(bytes.data(), size);
            event.u.input.generation = 0;
            event.u.input.frame = sent;
            spectator->OnHostEvent(event);
        }
    };
    // One tick: the frames replayed.
    const auto tick = [&]() {
        const int64_t before = Rollback_Globals().currentFrame;
        EXPECT_EQ(TickRaises(), "");
        return Rollback_Globals().currentFrame - before;
    };

    for (int32_t i = 0; i < 5; ++i) {
        hostSends(1);
        EXPECT_EQ(tick(), 1) << "level with the host";
    }
    for (const int stall : {1, 2}) {
        SCOPED_TRACE(stall);
        hostSends(40);
        EXPECT_EQ(spectator->FramesWaiting(), 40);
        const std::vector<int64_t> expected = {17, 17, 9, 1};
        for (const int64_t replayed : expected) {
            hostSends(1);
            EXPECT_EQ(tick(), replayed);
        }
        EXPECT_EQ(Rollback_Globals().currentFrame, sent);
        EXPECT_EQ(spectator->FramesWaiting(), 0);
        EXPECT_EQ(spectator->NextFrame(), sent);
    }
    EXPECT_EQ(Rollback_Globals().leaveRequested, 0);
    EXPECT_EQ(tick(), 0) << "nothing waiting: the tick waits for the host";
}

} // namespace
