#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "foundation/random_well512.h"
#include "rollback/core/session.h"
#include "rollback/input_blocks.h"
#include "rollback/input_definitions.h"
#include "rollback/state/state_writer.h"
#include "script/errors/runtime_error.h"

class CVObjectBase;

// What the game side knows of a player of the session.
struct PlayerInfo {
    std::string name;
    std::string avatarUrl;
    int32_t avatarSprite = -1;
    std::string status;
    uint8_t guest = 0;
    std::string userId;
};

// The game side of rollback: the settings a game makes before its session starts, the session's
// players and counters as the game reads them, and the input definitions and blocks. The session
// itself is owned beside this record.
struct RollbackGlobals {
    uint8_t setupClosed = 0;
    uint8_t leaveRequested = 0;
    uint8_t gameRunning = 0;
    int32_t numPlayers = 0;
    std::map<int32_t, PlayerInfo> playerInfo;
    int32_t localPlayerId = -1;
    int32_t inputFrameDelay = 5;
    int32_t playerObjectIndex = -1;
    // Player index -> the instance id of that player's object, -1 while it has none.
    std::map<int32_t, int32_t> playerObjects;
    // The objects of the players who disconnected: instance id -> the frame their destruction was
    // asked from. A state saved before that frame holds the object alive, and the frames simulated
    // again from it never hear the disconnect: each asks the destruction again on reaching it.
    std::map<int32_t, int64_t> disconnectedObjects;
    uint8_t syncTest = 0;
    uint8_t displayEvents = 1;
    uint8_t useRandomInput = 1;
    uint8_t syncOnFramePending = 0;
    int64_t currentFrame = 0;
    // The last frame the test seam's observer was shown (`Rollback_ReportConfirmedFrames`).
    int32_t confirmedReported = -1;
    int64_t eventId = 0;
    // The struct of the last session event, a root of the collector while it is here
    // (`Rollback_SetEvent`).
    CVObjectBase* eventParam = nullptr;
    // The random stream the draw runs on, so that drawing never moves the simulation's.
    RandomState drawRandomState{};
    // Microseconds on the engine clock until which the driver holds the simulation; 0 none.
    int64_t timeSyncWaitUntil = 0;
    // The session the game started; null when none.
    std::unique_ptr<RollbackSession> session;
    // One simulated frame, which the listener runs for every frame the session simulates again;
    // `Rollback_StartSession` sets `Rollback_SimulateFrame`, tests a step of their own.
    bool (*simulateFrame)() = nullptr;
    // The first script error a listener call caught, to be raised again once the session call has
    // returned; a thrown struct is a root of the collector while it is here.
    std::unique_ptr<CVVTLException> listenerError;

    InputDefinitions definitions;
    InputBlocks blocks;
    // The state writer's storage, kept from one saved frame to the next.
    RollbackWriteScratch saveScratch;
};

RollbackGlobals& Rollback_Globals();

// Everything back to its initial value: the settings, the players, the definitions (which name
// the package's keys and labels) and the blocks. Run as each pass starts and when the package goes.
void Rollback_ResetGlobals();
// The caught listener error is dropped (and its struct no longer kept alive).
void Rollback_ForgetListenerError();
