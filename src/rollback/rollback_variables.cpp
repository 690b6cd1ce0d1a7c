#include "rollback/rollback_variables.h"

#include "foundation/run/run_state.h"
#include "script/builtins/builtin_variables.h"

namespace {

// No session exists until rollback sessions are built: the frames read what the run keeps (frame
// 0 and no confirmed frame before any session), the rest what they read before the first
// session, no event and the game not running.

bool GV_RollbackCurrentFrame(CVObjectBase*, int32_t, RValue* out) {
    RValue_SetInt64(out, Run_GetCurrentFrame());
    return true;
}
bool GV_RollbackConfirmedFrame(CVObjectBase*, int32_t, RValue* out) {
    RValue_SetInt64(out, Run_GetConfirmedFrame());
    return true;
}
bool GV_RollbackEventId(CVObjectBase*, int32_t, RValue* out) {
    RValue_SetInt64(out, 0);
    return true;
}
bool GV_RollbackEventParam(CVObjectBase*, int32_t, RValue* out) {
    RValue_SetNull(out);
    return true;
}
bool GV_RollbackGameRunning(CVObjectBase*, int32_t, RValue* out) {
    RValue_SetBool(out, false);
    return true;
}

constexpr BuiltinVariableRow kRollbackRows[] = {
    {"rollback_current_frame", GV_RollbackCurrentFrame},
    {"rollback_confirmed_frame", GV_RollbackConfirmedFrame},
    {"rollback_event_id", GV_RollbackEventId},
    {"rollback_event_param", GV_RollbackEventParam},
    {"rollback_game_running", GV_RollbackGameRunning},
};

} // namespace

void Rollback_RegisterVariables() {
    BuiltinVariable_AddTable(kRollbackRows);
}
