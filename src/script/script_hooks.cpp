/*
 * Keeps one record of pointers that other subsystems fill in, and forwards the runtime's calls
 * through it. The setters store the pointer they are given, so an installed table must stay alive
 * until it is replaced or reset. The forwarders test their entry at the time of the call, so they
 * work before installation and after a reset.
 */
#include "script/script_hooks.h"

#include "foundation/text/console.h"
#include "script/errors/runtime_error.h"

namespace {

// Constant initialisation puts the empty record in place before dynamic initialisers run, so a
// hook set by one of them is not wiped afterwards.
constinit ScriptHooks g_hooks{};

} // namespace

const ScriptHooks& ScriptHooks_Get() { return g_hooks; }

void ScriptHooks_SetMessagePump(void (*serviceMessages)()) { g_hooks.serviceMessages = serviceMessages; }

void ScriptHooks_SetErrorDisplay(const ErrorDisplay* display) { g_hooks.errorDisplay = display; }

void ScriptHooks_SetExtensionCalls(const ExtensionCalls* extensions) { g_hooks.extensions = extensions; }

void ScriptHooks_SetBreakpointDebugger(const BreakpointDebugger* breakpoints) { g_hooks.breakpoints = breakpoints; }

int32_t ScriptHooks_FindExtension(const char* name) {
    return g_hooks.extensions != nullptr ? g_hooks.extensions->find(name) : -1;
}

int32_t ScriptHooks_ExtensionArgumentCount(int32_t id) {
    return g_hooks.extensions != nullptr ? g_hooks.extensions->argumentCount(id) : -100;
}

void ScriptHooks_CallExtension(CVObjectBase* self, CVObjectBase* other, int32_t id, int32_t argumentCount,
                               RValue* arguments, RValue* result) {
    if (g_hooks.extensions == nullptr) {
        ReportRuntimeError("call to non-existent extension function %d", id);
        return;
    }
    g_hooks.extensions->call(self, other, id, argumentCount, arguments, result);
}

void ScriptHooks_ShowMessage(const char* text) {
    if (g_hooks.errorDisplay != nullptr) {
        g_hooks.errorDisplay->showMessage(text);
        return;
    }
    ErrorConsole->Output("%s\n", text);
}

void ScriptHooks_Reset() { g_hooks = ScriptHooks{}; }
