/*
 * Records the settings of a rollback game in the shared globals record. The define calls pass
 * through SetupOpen, which lets them by while setupClosed is 0 and otherwise reports an error
 * carrying the call's name; random input, event display and leaving do not ask it.
 */
#include "rollback/rollback_setup.h"

#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "script/errors/runtime_error.h"

namespace {

// Whether the setup is still open; when closed, reports that `name` came too late.
bool SetupOpen(const char* name) {
    if (Rollback_Globals().setupClosed == 0) return true;
    ReportRuntimeError("%s must be called before rollback_create_game and rollback_join_game", name);
    return false;
}

} // namespace

void Rollback_DefinePlayer(int32_t objectIndex) {
    RollbackGlobals& globals = Rollback_Globals();
    // Comes before SetupOpen, which would report an error for a harmless repeat.
    if (globals.setupClosed != 0 && objectIndex == globals.playerObjectIndex) return;
    if (!SetupOpen("rollback_define_player")) return;
    globals.playerObjectIndex = objectIndex;
}

void Rollback_DefineInputSetting(CVObjectBase* definition) {
    // The setup is asked before the null test, so a late call reports its error even without a
    // struct.
    if (SetupOpen("rollback_define_input") && definition != nullptr) Rollback_DefineInputs(definition);
}

void Rollback_DefineMockInputSetting(int32_t playerId, CVObjectBase* definition) {
    if (SetupOpen("rollback_define_mock_input") && definition != nullptr) Rollback_DefineMockInputs(playerId, definition);
}

void Rollback_DefineInputFrameDelay(int32_t frames) {
    if (!SetupOpen("rollback_define_input_frame_delay")) return;
    // 12 gives 10, -3 gives 5 rather than 0, and 0 to 10 stay as they are.
    Rollback_Globals().inputFrameDelay = frames > 10 ? 10 : frames < 0 ? 5 : frames;
}

void Rollback_UseRandomInput(bool on) {
    RollbackGlobals& globals = Rollback_Globals();
    globals.useRandomInput = on ? 1 : 0;
    // Rollback_StartSession reads the flag only while making a sync test, so a session that
    // already exists has to be told directly.
    if (globals.session != nullptr) globals.session->SetRandomInput(on);
}

void Rollback_DisplayEvents(bool on) { Rollback_Globals().displayEvents = on ? 1 : 0; }

void Rollback_LeaveGame() { Rollback_Globals().leaveRequested = 1; }
