// Preparing the scripts at start-up and running one for engine code.
#include <cstdio>

#include "foundation/run/run_state.h"
#include "foundation/text/console.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_execute.h"
#include "script/calls/scripts.h"
#include "script/gc/global_object.h"
#include "script/package/package_bytes.h"
#include "script/package/package_data.h"
#include "script/structs/method_values.h"
#include "script/values/value.h"
#include "script/vm/vm_buffer.h"

namespace {

// The arguments of a `Script_Execute`, released when it ends, however it ends (the run takes
// copies of them).
class ScriptArguments {
public:
    ScriptArguments(RValue* arguments, int32_t count)
        : m_arguments(arguments), m_count(arguments != nullptr && count > 0 ? count : 0) {}
    ~ScriptArguments() {
        for (int32_t i = 0; i < m_count; ++i) RValue_SetUndefined(&m_arguments[i]);
    }
    ScriptArguments(const ScriptArguments&) = delete;
    ScriptArguments& operator=(const ScriptArguments&) = delete;
    RValue* Values() const { return m_arguments; }
    int32_t Count() const { return m_count; }

private:
    RValue* m_arguments;
    int32_t m_count;
};

} // namespace

bool Script_Prepare() { return Script_PrepareCode() && Script_RunGlobalCode(); }

bool Script_PrepareCode() {
    Method_GetFunctionPrototype();
    for (int32_t i = 0; i < Script_Count(); ++i) {
        CScript* script = Script_GetScript(i);
        if (script == nullptr) continue;
        if (!g_Package.codePresent) {
            ErrorConsole->Output("COMPILATION ERROR in Script: %s\n%s", script->m_name != nullptr ? script->m_name : "",
                                 "");
            return false;
        }
        if (script->m_code == nullptr) script->m_code = new CCode(script->m_codeId, 0);
    }
    // The global code's entries are made with the scripts', before any runs: a debugger that
    // attaches in the start-up wait between the two halves is given them with their addresses,
    // and can stop in them.
    for (uint32_t i = static_cast<uint32_t>(Script_GlobalInitCount()); i < g_Package.globCount; ++i) {
        Script_AddGlobalInitCode(new CCode(static_cast<int32_t>(Package_ReadU32(g_Package.globList + 4 * i)), 0));
    }
    return true;
}

bool Script_RunGlobalCode() {
    for (int32_t i = 0; i < Script_GlobalInitCount() && g_Run.PendingRoom != ROOM_GAME_END; ++i) {
        RValue result;
        RValue_InitUndefined(&result);
        Code_ExecuteChecked(GlobalObject, GlobalObject, Script_GlobalInitCode(i), &result, false);
        RValue_SetUndefined(&result);
    }
    return true;
}

bool Script_Execute(int32_t index, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount, RValue* result,
                    ScriptArgumentRecord* arguments) {
    if (index >= 100000) index -= 100000;
    CScript* script = Script_GetScript(index);
    if (script == nullptr) return false;
    CCode* code = script->m_code;
    if (code != nullptr && code->m_bytecode != nullptr && code->m_bytecode->m_size == 0) return true;
    const ScriptArguments given(arguments != nullptr ? arguments->arguments : nullptr, argumentCount);
    if (code != nullptr) {
        Code_ExecuteWithArguments(self, other, code, result, given.Count(), given.Values());
    } else if (script->m_native != nullptr) {
        const int32_t count = given.Count();
        auto** pointers = static_cast<RValue**>(__builtin_alloca(sizeof(RValue*) * static_cast<size_t>(count > 0 ? count : 1)));
        for (int32_t i = 0; i < count; ++i) pointers[i] = &given.Values()[i];
        script->m_native->routine(self, other, result, count, pointers);
    }
    return true;
}
