#pragma once

#include "script/builtins/builtin_functions.h"

// The rollback built-ins. The setup calls store their settings (rollback_setup.h); the game's
// start and join are game_start.h's; the rest read or ask the session the game started.

// The setup: the player object, the input and mock definitions (a second argument that is not a
// struct is ignored), the input delay, random input, the event display (no argument: on) and the
// request to leave.
BuiltinRoutine F_RollbackDefinePlayer;
BuiltinRoutine F_RollbackDefineInput;
BuiltinRoutine F_RollbackDefineMockInput;
BuiltinRoutine F_RollbackDefineInputFrameDelay;
BuiltinRoutine F_RollbackUseRandomInput;
BuiltinRoutine F_RollbackDisplayEvents;
BuiltinRoutine F_RollbackLeaveGame;

// A sync test or one-player session from the scripts, and the join, which only closes the setup.
BuiltinRoutine F_RollbackCreateGame;
BuiltinRoutine F_RollbackJoinGame;
// Starts the waiting session's game; without a session it does nothing.
BuiltinRoutine F_RollbackStartGame;
// A player's input or information: refused before the session's game runs.
BuiltinRoutine F_RollbackGetInput;
BuiltinRoutine F_RollbackGetInfo;
// Whether the session synchronised on this frame: false without a session.
BuiltinRoutine F_RollbackSyncOnFrame;
