#include "rollback/builtins_rollback.h"

#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

BUILTIN(F_RollbackStartGame, 0) {}

// The game runs only once a session's listener says so; the player is not read before that.
BUILTIN(F_RollbackGetInput, 0) {
    ReportRuntimeError("Do not read player input before the game has started. Call to rollback_get_input().");
}

BUILTIN(F_RollbackGetInfo, 0) {
    ReportRuntimeError("Do not read player info before the game has started. Call to rollback_get_info().");
}

BUILTIN(F_RollbackSyncOnFrame, 0) { RValue_SetBool(result, false); }
