#include "objects/builtins_game_run.h"

#include "foundation/console.h"
#include "foundation/run_state.h"
#include "objects/room_commands.h"
#include "script/argument_readers.h"
#include "script/builtin_routine.h"

BUILTIN(F_GameEnd, 0) {
    if (argc > 0) g_Run.ExitCode = ArgGetInt32(args, 0);
    ErrorConsole->Output("###game_end###%d\n", g_Run.ExitCode);
    Command_GameEnd();
}

BUILTIN(F_RoomGoto, 1) { Command_RoomGoto(ArgGetInt32(args, 0)); }
