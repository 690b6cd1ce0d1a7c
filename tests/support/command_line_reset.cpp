#include "support/command_line_reset.h"

#include "foundation/run/command_line_flags.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "game/start/command_line.h"
#include "game/start/game_paths.h"
#include "platform/dialogs/message_box.h"
#include "script/vm/vm_execute.h"

void ResetCommandLineEffects() {
    CommandLineSettings_Clear();
    ParseCommandLine(""); // an empty line empties the parameter list and resets the per-pass switches
    GamePaths_Reset();
    VM_SetScriptTrace(false);
    Timing_SetSleepMargin(TIMING_DEFAULT_SLEEP_MARGIN);
    Dialogs_SetHeadless(false);
    Console_SetDebugOutput(false);
    Console_ResetDebugConsole();
}
