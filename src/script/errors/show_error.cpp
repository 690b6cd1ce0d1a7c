/*
 * Sends an error text to standard error, a dialog box and the error console as the run's settings
 * allow, keeps it as a counted string, and on a fatal outcome sets shared run state that silences
 * each later call.
 */
#include "script/errors/show_error.h"

#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/run_state.h"
#include "foundation/text/console.h"
#include "script/errors/error_box.h"
#include "script/errors/runtime_error.h"
#include "script/script_hooks.h"
#include "script/values/ref_string.h"

bool ErrorOccurred = false;

namespace {
// Shared with the values that read error_last.
RefString* g_lastText = nullptr;
}

void ShowError(const char* text, bool fatal) {
    if (g_Run.FatalErrorFlag) return;
    if (text == nullptr) text = "";
    const ErrorDisplay* display = ScriptHooks_Get().errorDisplay;
    const GameSettings& settings = GameSettings_Get();
    if (settings.errorsAlwaysFatal) fatal = true;
    const bool boxed = !g_CommandLine.headless && settings.errorDialogs;
    // Standard error hears of it first, so that a terminal shows it while the box waits.
    if (!ErrorCaptureFlag || boxed) Console_EchoError(text);
    if (boxed) {
        // The answer counts only for an error that is not yet fatal; one that is stays so whatever
        // the box returns.
        const bool abort = FormatErrorBox(text, !fatal);
        if (!fatal) fatal = abort;
    }
    RefString* shown = RefString_Create(text);
    // The global takes its own reference here, so the one from creation can be dropped next.
    ShowError_SetLastString(shown);
    RefString_Release(shown);
    if (!ErrorCaptureFlag) ErrorConsole->Output("ERROR!!! :: %s\n", text);
    ErrorOccurred = true;
    if (fatal) {
        g_Run.FatalErrorFlag = true;
        g_Run.PendingRoom = ROOM_EXIT;
        if (display != nullptr) display->postQuit();
    }
}

const char* ShowError_LastText() { return g_lastText != nullptr ? g_lastText->text : nullptr; }

RefString* ShowError_LastString() { return g_lastText; }

// The new reference is taken before the old one is dropped, since re-assigning the record already
// held could otherwise free it.
void ShowError_SetLastString(RefString* text) {
    if (text != nullptr) RefString_AddRef(text);
    if (g_lastText != nullptr) RefString_Release(g_lastText);
    g_lastText = text;
}
