#include "script/script_hooks.h"

#include "foundation/console.h"

namespace {

constinit ScriptHooks g_hooks{};

} // namespace

const ScriptHooks& ScriptHooks_Get() { return g_hooks; }

void ScriptHooks_SetMessagePump(void (*serviceMessages)()) { g_hooks.serviceMessages = serviceMessages; }

void ScriptHooks_SetErrorDisplay(const ErrorDisplay* display) { g_hooks.errorDisplay = display; }

void ScriptHooks_ShowMessage(const char* text) {
    if (g_hooks.errorDisplay != nullptr) {
        g_hooks.errorDisplay->showMessage(text);
        return;
    }
    ErrorConsole->Output("%s\n", text);
}

void ScriptHooks_Reset() { g_hooks = ScriptHooks{}; }
