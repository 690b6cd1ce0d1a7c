/*
 * Looks up and runs functions by number, with built-ins and scripts sharing one number range. Both
 * execute built-ins reduce their arguments to a count and a pointer to the first value; one helper
 * then copies the values, picks built-in or script and makes the call. The helper only answers
 * false for an unknown index, and its callers turn that into the runtime error.
 */
#include "script/builtins/builtins_script_calls.h"

#include <algorithm>
#include <vector>

#include "foundation/profiler.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/calls/scripts.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_base.h"
#include "script/structs/script_ref.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

constexpr int32_t kScriptBase = 100000;

// The kScriptBase bound keeps 100000 and up for scripts, whatever the number of built-ins.
bool IsBuiltinIndex(int32_t index) { return index >= 0 && index < kScriptBase && index < Function_GetCount(); }

// Runs the function of that index with copies of the values as its arguments (a script releases
// its arguments when it returns, so it never gets the caller's own); false when the index names
// neither a built-in nor a loaded script.
bool RunByIndex(int32_t index, RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t count,
                const RValue* values) {
    // One slot exists even for count 0, so a callee that reads its first argument without checking
    // the count finds undefined there.
    std::vector<RValue> copies(static_cast<size_t>(std::max(count, 1)));
    for (RValue& copy : copies) RValue_InitUndefined(&copy);
    for (int32_t i = 0; i < count; ++i) RValue_Assign(&copies[static_cast<size_t>(i)], &values[i]);
    // Declared after the vector, so it is destroyed first and clears the slots while they still
    // exist, on every way out, the false return included.
    struct Release {
        std::vector<RValue>& values;
        ~Release() {
            for (RValue& value : values) RValue_SetUndefined(&value);
        }
    } release{copies};
    if (IsBuiltinIndex(index)) {
        const BuiltinFunction* record = Function_GetRecord(index);
        CurrentBuiltinScope running(record->name);
        KESTLE_PROFILE_RECORD(PROFILE_BUILTIN, static_cast<uint32_t>(index));
        record->routine(result, self, other, count, copies.data());
        return true;
    }
    if (!Script_Exists(index - kScriptBase)) return false;
    ScriptArgumentRecord arguments{count, copies.data()};
    Script_Execute(index - kScriptBase, self, other, count, result, &arguments);
    return true;
}

} // namespace

BUILTIN(F_ScriptExists, 1) { RValue_SetBool(result, Script_Exists(ArgGetInt32(args, 0))); }

BUILTIN(F_ScriptGetName, 1) {
    if (RValue_Kind(&args[0]) == KIND_OBJECT && args[0].obj != nullptr && args[0].obj->m_kind == OBJECT_KIND_METHOD) {
        auto* method = static_cast<CScriptRef*>(args[0].obj);
        // A nameless method takes the name of the script with the same compiled function and keeps
        // it for later calls. If none is found, the result is left untouched.
        if (method->m_name == nullptr && method->m_compiled != nullptr) {
            if (CScript* script = Script_FindByNativeFunction(method->m_compiled)) method->m_name = script->m_name;
        }
        if (method->m_name != nullptr) RValue_SetString(result, method->m_name);
        return;
    }
    const int32_t index = ArgGetInt32(args, 0);
    if (index < 0) return RValue_SetString(result, "<undefined>");
    if (index >= kScriptBase) return RValue_SetString(result, Script_GetName(index));
    if (index < Function_GetCount()) return RValue_SetString(result, Function_GetRecord(index)->name);
    RValue_SetString(result, "<unknown>");
}

BUILTIN(F_ScriptExecute, 1) {
    const int32_t index = ArgGetInt32(args, 0);
    const int32_t count = argc > 0 ? argc - 1 : 0;
    if (!RunByIndex(index, result, self, other, count, args + 1))
        ReportRuntimeError("Trying to execute non-existing script.");
}

BUILTIN(F_ScriptExecuteExt, 2) {
    const RValue* values = nullptr;
    int32_t n = 0;
    const bool haveArray = argc >= 2 && RValue_Kind(&args[1]) == KIND_ARRAY && args[1].arr != nullptr;
    if (haveArray) {
        values = args[1].arr->m_items;
        n = args[1].arr->m_length;
    }
    if (argc >= 3) {
        // Without an array n is still 0, so any offset but 0 raises the range error before the
        // array check is reached. An offset equal to n is allowed and leaves no items.
        const int32_t offset = ArgGetInt32(args, 2);
        if (offset < 0 || offset > n) return ReportRuntimeError("array base offset %d is out of range 0..%d", offset, n);
        if (values != nullptr) values += offset;
        n -= offset;
    }
    // The count can only shorten the list: with 5 items, offset 2 and count 10, n stays 3.
    if (argc >= 4) n = std::min(n, ArgGetInt32(args, 3));
    if (!haveArray) return ReportRuntimeError("script_execute_ext : argument 2 is not an array");
    // A negative count passes nothing.
    n = std::max(n, 0);
    if (!RunByIndex(ArgGetInt32(args, 0), result, self, other, n, values))
        ReportRuntimeError("Trying to execute non-existing script.");
}
