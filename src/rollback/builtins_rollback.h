#pragma once

#include "script/builtins/builtin_functions.h"

// The rollback built-ins that answer without a session. Until sessions can be started none
// exists, so these answer as they do before rollback_create_game: the game is not running, nothing
// is synchronised and there is nothing to start. The registrar (rollback_registrars.cpp) holds the
// others in their places, not available.

// Starts the waiting session's game; without a session it does nothing.
BuiltinRoutine F_RollbackStartGame;
// A player's input or information: refused before the session's game runs.
BuiltinRoutine F_RollbackGetInput;
BuiltinRoutine F_RollbackGetInfo;
// Whether the session synchronised on this frame: false without a session.
BuiltinRoutine F_RollbackSyncOnFrame;
