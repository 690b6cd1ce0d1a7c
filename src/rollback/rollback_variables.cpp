#include "rollback/rollback_variables.h"

#include "foundation/run/run_state.h"
#include "rollback/rollback_globals.h"
#include "script/builtins/builtin_variables.h"

namespace {

// The frames are the run's (the session's driver keeps them there; 0 and no confirmed frame
// before any session); the session's event and running flag are the game side's record.

bool GV_RollbackCurrentFrame(CVObjectBase*, int32_t, RValue* out) {
    RValue_SetInt64(out, Run_GetCurrentFrame());
    return true;
}
bool GV_RollbackConfirmedFrame(CVObjectBase*, int32_t, RValue* out) {
    RValue_SetInt64(out, Run_GetConfirmedFrame());
    return true;
}
bool GV_RollbackEventId(CVObjectBase*, int32_t, RValue* out) {
    RValue_SetInt64(out, Rollback_Globals().eventId);
    return true;
}
bool GV_RollbackEventParam(CVObjectBase*, int32_t, RValue* out) {
    CVObjectBase* param = Rollback_Globals().eventParam;
    if (param == nullptr) RValue_SetNull(out);
    else RValue_SetObject(out, param);
    return true;
}
bool GV_RollbackGameRunning(CVObjectBase*, int32_t, RValue* out) {
    RValue_SetBool(out, Rollback_Globals().gameRunning != 0);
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
