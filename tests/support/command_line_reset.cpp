/*
 * Resets process-wide settings through their own setters and a parse of an empty line, leaving the
 * paths to ResetGamePaths.
 */
#include "support/command_line_reset.h"

#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "game/start/command_line.h"
#include "platform/dialogs/message_box.h"
#include "script/vm/vm_execute.h"

// A new command-line setting that the empty parse does not reset needs its own line here, or its
// value carries into the next test.
void ResetCommandLineEffects() {
    CommandLineSettings_Clear();
    ParseCommandLine(""); // an empty line empties the parameter list and resets the per-pass switches
    ResetGamePaths();
    VM_SetScriptTrace(false);
    Timing_SetSleepMargin(TIMING_DEFAULT_SLEEP_MARGIN);
    Dialogs_SetHeadless(false);
    Console_SetDebugOutput(false);
    Console_ResetDebugConsole();
}

void ResetGamePaths() {
    GameSettings_SetPackagePath(nullptr);
    GameSettings_SetGameName(nullptr);
    GameSettings_SetRoamingSaveArea(false);
    GameSettings_SetGameFileFolder(nullptr);
}
