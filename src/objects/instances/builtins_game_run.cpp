/*
 * Binds the script's room, save and timing calls to the engine's commands. Most routines only
 * convert their arguments and pass them on; the neighbour lookups, the sleep and the game end add
 * checks of their own.
 */
#include "objects/instances/builtins_game_run.h"

#include <algorithm>
#include <cmath>

#include "foundation/run/run_state.h"
#include "foundation/run/scheduler_resolution.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "objects/instances/command_state.h"
#include "objects/instances/room_commands.h"
#include "objects/saves/game_save.h"
#include "rooms/room_table.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"

namespace {

// The longest wait that sleep makes, in microseconds.
constexpr double kLongestSleep = 3.0e6;

} // namespace

BUILTIN(F_GameEnd, 0) {
    // Stored before the running test, so a nested call can still change the exit code although it
    // returns on the next line.
    if (argc > 0) g_Run.ExitCode = ArgGetInt32(args, 0);
    if (Commands_GameEndRunning()) return;
    ErrorConsole->Output("###game_end###%d\n", g_Run.ExitCode);
    Command_GameEnd();
}

BUILTIN(F_GameRestart, 0) { Command_GameRestart(); }

BUILTIN(F_RoomGoto, 1) { Command_RoomGoto(ArgGetInt32(args, 0)); }

BUILTIN(F_GameSave, 1) { Game_SaveFile(ArgGetString(args, 0)); }

BUILTIN(F_GameSaveBuffer, 1) { Game_SaveBuffer(ArgGetInt32(args, 0)); }

BUILTIN(F_GameLoad, 1) { Game_QueueLoadFile(ArgGetString(args, 0)); }

BUILTIN(F_GameLoadBuffer, 1) { Game_QueueLoadBuffer(ArgGetInt32(args, 0)); }
BUILTIN(F_RoomGotoNext, 0) { Command_RoomGotoNext(); }
BUILTIN(F_RoomGotoPrevious, 0) { Command_RoomGotoPrevious(); }
BUILTIN(F_RoomRestart, 0) { Command_RoomRestart(); }

BUILTIN(F_RoomNext, 1) {
    const int32_t index = ArgGetInt32(args, 0);
    // The end of the order is tested before the neighbour is asked for, so Room_Next is not called
    // for the last room or for an index without one.
    RValue_SetReal(result, Room_Exists(index) && index != Room_Last() ? Room_Next(index) : -1);
}

BUILTIN(F_RoomPrevious, 1) {
    const int32_t index = ArgGetInt32(args, 0);
    RValue_SetReal(result, Room_Exists(index) && index != Room_First() ? Room_Previous(index) : -1);
}

BUILTIN(F_TransitionNothing, 0) { RValue_SetReal(result, -1); }

BUILTIN(F_Sleep, 1) {
    const double milliseconds = ArgGetReal(args, 0);
    // Clamped before the conversion, so that no value (NaN or huge) converts out of range.
    const double microseconds = milliseconds * 1000.0;
    // Written as a negated comparison so that NaN returns here along with zero and negative waits.
    // A request of 5000 ms gives 5,000,000 microseconds and is cut to 3,000,000.
    if (!(microseconds > 0.0)) return;
    Timing_Sleep(static_cast<int64_t>(std::min(microseconds, kLongestSleep)), false);
}

BUILTIN(F_SchedulerResolutionSet, 1) { SetSchedulerResolution(ArgGetInt32(args, 0)); }
BUILTIN(F_SchedulerResolutionGet, 0) { RValue_SetReal(result, GetSchedulerResolution()); }
