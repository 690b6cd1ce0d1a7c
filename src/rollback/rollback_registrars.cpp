/*
 * Pairs each rollback script name with the routine that answers it, in one constant table that is
 * handed over whole in a single call.
 */
#include "rollback/rollback_registrars.h"

#include "rollback/builtins_rollback.h"

namespace {

// The whole family in its fixed order, each name registered with one argument whatever it reads.
constexpr BuiltinRow kRollbackBuiltins[] = {
    {"rollback_define_player", F_RollbackDefinePlayer, 1},
    {"rollback_define_input", F_RollbackDefineInput, 1},
    {"rollback_define_mock_input", F_RollbackDefineMockInput, 1},
    {"rollback_define_input_frame_delay", F_RollbackDefineInputFrameDelay, 1},
    {"rollback_create_game", F_RollbackCreateGame, 1},
    {"rollback_join_game", F_RollbackJoinGame, 1},
    {"rollback_start_game", F_RollbackStartGame, 1},
    {"rollback_leave_game", F_RollbackLeaveGame, 1},
    {"rollback_get_input", F_RollbackGetInput, 1},
    {"rollback_get_info", F_RollbackGetInfo, 1},
    {"rollback_use_random_input", F_RollbackUseRandomInput, 1},
    {"rollback_display_events", F_RollbackDisplayEvents, 1},
    {"rollback_sync_on_frame", F_RollbackSyncOnFrame, 1},
};

} // namespace

// Rows go over in the order written, so a row inserted in the middle moves those after it; adding
// at the end keeps the existing places.
void RegisterRollbackFunctions() { Function_AddTable(kRollbackBuiltins); }
