#include "rollback/rollback_variables.h"

#include "rollback/rollback_globals.h"
#include "script/builtins/builtin_variables.h"

namespace {

// Each reads the game side's record or the session as it is now: the frame being simulated (0
// again once a session has ended), and the session's confirmed frame as the session would answer
// it (-1 without one), not a copy the driver took before the frame advanced.

bool GV_RollbackCurrentFrame(CVObjectBase*, int32_t, RValue* out) {
    RValue_SetInt64(out, Rollback_Globals().currentFrame);
    return true;
}
bool GV_RollbackConfirmedFrame(CVObjectBase*, int32_t, RValue* out) {
    RollbackSession* session = Rollback_Globals().session.get();
    RValue_SetInt64(out, session != nullptr ? session->GetConfirmedFrame() : -1);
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
