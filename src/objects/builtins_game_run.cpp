/*
 * Script calls that end the game, change the room, save or load, each passing its argument on.
 */
#include "objects/builtins_game_run.h"

#include "foundation/console.h"
#include "foundation/run_state.h"
#include "objects/game_save.h"
#include "objects/room_commands.h"
#include "script/argument_readers.h"
#include "script/builtin_routine.h"

BUILTIN(F_GameEnd, 0) {
    // Without an argument the exit code set earlier stands, and the line below prints whichever
    // applies.
    if (argc > 0) g_Run.ExitCode = ArgGetInt32(args, 0);
    ErrorConsole->Output("###game_end###%d\n", g_Run.ExitCode);
    Command_GameEnd();
}

BUILTIN(F_RoomGoto, 1) { Command_RoomGoto(ArgGetInt32(args, 0)); }

BUILTIN(F_GameSave, 1) { Game_SaveFile(ArgGetString(args, 0)); }

BUILTIN(F_GameSaveBuffer, 1) { Game_SaveBuffer(ArgGetInt32(args, 0)); }

BUILTIN(F_GameLoad, 1) { Game_QueueLoadFile(ArgGetString(args, 0)); }

BUILTIN(F_GameLoadBuffer, 1) { Game_QueueLoadBuffer(ArgGetInt32(args, 0)); }
