#include "script/errors/show_error.h"

#include "foundation/console.h"
#include "foundation/memory_manager.h"
#include "foundation/string_duplicate.h"
#include "foundation/command_line_flags.h"
#include "foundation/run_state.h"
#include "script/errors/error_box.h"
#include "script/errors/runtime_error.h"
#include "script/script_hooks.h"

bool ErrorOccurred = false;

namespace {
char* g_lastText = nullptr;
}

void ShowError(const char* text, bool fatal) {
    if (g_Run.FatalErrorFlag) return;
    if (text == nullptr) text = "";
    const ErrorDisplay* display = ScriptHooks_Get().errorDisplay;
    if (display != nullptr && display->alwaysFatal()) fatal = true;
    if (!g_CommandLine.headless && display != nullptr && display->dialogsWanted()) {
        const bool abort = FormatErrorBox(text, !fatal);
        if (!fatal) fatal = abort;
    }
    MemoryManager_Free(g_lastText);
    g_lastText = String_Duplicate(text);
    if (!ErrorCaptureFlag) ErrorConsole->Output("ERROR!!! :: %s\n", text);
    ErrorOccurred = true;
    if (fatal) {
        g_Run.FatalErrorFlag = true;
        g_Run.PendingRoom = ROOM_EXIT;
        if (display != nullptr) display->postQuit();
    }
}

const char* ShowError_LastText() { return g_lastText; }
