#include "rollback/builtins_rollback.h"

#include "rollback/frame_driver.h"
#include "rollback/input_blocks.h"
#include "rollback/player_info.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_setup.h"
#include "rollback/start/game_start.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_base.h"

namespace {

// The struct an argument holds, or null for any other value (an instance is not a struct).
CVObjectBase* StructArgument(const RValue* arguments, int32_t argc, int32_t i) {
    if (i >= argc) return nullptr;
    const RValue& value = arguments[i];
    if (RValue_Kind(&value) != KIND_OBJECT || value.obj == nullptr || value.obj->m_kind == OBJECT_KIND_INSTANCE)
        return nullptr;
    return value.obj;
}

} // namespace

BUILTIN(F_RollbackDefinePlayer, 1) { Rollback_DefinePlayer(ArgGetInt32(args, 0)); }

BUILTIN(F_RollbackDefineInput, 0) { Rollback_DefineInputSetting(StructArgument(args, argc, 0)); }

BUILTIN(F_RollbackDefineMockInput, 1) {
    Rollback_DefineMockInputSetting(ArgGetInt32(args, 0), StructArgument(args, argc, 1));
}

BUILTIN(F_RollbackDefineInputFrameDelay, 1) { Rollback_DefineInputFrameDelay(ArgGetInt32(args, 0)); }

BUILTIN(F_RollbackUseRandomInput, 1) { Rollback_UseRandomInput(ArgGetBool(args, 0)); }

BUILTIN(F_RollbackDisplayEvents, 0) { Rollback_DisplayEvents(argc < 1 || ArgGetBool(args, 0)); }

BUILTIN(F_RollbackLeaveGame, 0) { Rollback_LeaveGame(); }

// The sync-test flag defaults to true; a third argument (a text) has no effect.
BUILTIN(F_RollbackCreateGame, 1) {
    const int32_t players = ArgGetInt32(args, 0);
    Rollback_CreateGame(self, players, argc < 2 || ArgGetBool(args, 1));
}

BUILTIN(F_RollbackJoinGame, 0) { Rollback_JoinGame(); }

BUILTIN(F_RollbackStartGame, 0) { Rollback_StartGame(); }

// The game runs only once a session's listener says so; the player is not read before that.
BUILTIN(F_RollbackGetInput, 0) {
    const RollbackGlobals& globals = Rollback_Globals();
    if (globals.gameRunning == 0) {
        ReportRuntimeError("Do not read player input before the game has started. Call to rollback_get_input().");
        return;
    }
    Rollback_BuildInputStruct(result, Rollback_QueryPlayerId(self, argc, args, "rollback_get_input"), globals.syncTest != 0);
}

BUILTIN(F_RollbackGetInfo, 0) {
    if (Rollback_Globals().gameRunning == 0) {
        ReportRuntimeError("Do not read player info before the game has started. Call to rollback_get_info().");
        return;
    }
    Rollback_GetPlayerInfo(Rollback_QueryPlayerId(self, argc, args, "rollback_get_info"), result);
}

BUILTIN(F_RollbackSyncOnFrame, 0) { RValue_SetBool(result, Rollback_SyncOnFrame()); }
