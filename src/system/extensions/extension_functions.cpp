/*
 * Leads from a function name or index to a call: lookups go to the package table, calls through
 * the id tables to DLL_Call.
 */
#include "system/extensions/extension_functions.h"

#include "script/builtins/builtin_functions.h"
#include "system/extensions/extension_packages.h"
#include "system/extensions/external_functions.h"

int32_t Extension_FindFunction(const char* name) { return Extension_LookupFunctionId(name); }

int32_t Extension_GetArgCount(int32_t id) { return Extension_LookupArgumentCount(id); }

bool Extension_CallFunction(CVObjectBase* self, CVObjectBase* other, int32_t id, int32_t argumentCount,
                            RValue* arguments, RValue* result) {
    const ExtensionState& state = Extensions();
    // Before the packages are prepared highestId is 0 and both tables are empty, so only the size
    // test stops id 0.
    if (id < 0 || id > state.highestId || static_cast<size_t>(id) >= state.kinds.size()) return false;
    if (state.kinds[static_cast<size_t>(id)] != 0) return false;
    DLL_Call(self, other, state.libraryIndex[static_cast<size_t>(id)], argumentCount, arguments, result);
    return true;
}

bool Extension_CallById(CVObjectBase* self, CVObjectBase* other, int32_t index, int32_t argumentCount,
                        RValue* arguments, RValue* result) {
    // Index 500,003 becomes id 3; an index below the base becomes negative and is refused.
    return Extension_CallFunction(self, other, index - FUNCTION_EXTENSION_BASE, argumentCount, arguments, result);
}
