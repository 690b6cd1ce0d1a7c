#pragma once

#include "script/builtins/builtin_functions.h"

// The rollback built-ins that answer without a session. Until sessions can be started none
// exists, so these answer as they do before rollback_create_game: the game is not running, nothing
// is synchronised and there is nothing to start. The setup calls store their settings
// (rollback_setup.h). The registrar (rollback_registrars.cpp) holds the others in their places,
// not available.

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

// Starts the waiting session's game; without a session it does nothing.
BuiltinRoutine F_RollbackStartGame;
// A player's input or information: refused before the session's game runs.
BuiltinRoutine F_RollbackGetInput;
BuiltinRoutine F_RollbackGetInfo;
// Whether the session synchronised on this frame: false without a session.
BuiltinRoutine F_RollbackSyncOnFrame;
