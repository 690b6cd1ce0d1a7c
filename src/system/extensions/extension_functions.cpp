#include "system/extensions/extension_functions.h"

#include "script/errors/runtime_error.h"
#include "system/extensions/extension_packages.h"

int32_t Extension_FindFunction(const char* name) { return Extension_LookupFunctionId(name); }

int32_t Extension_GetArgCount(int32_t id) { return Extension_LookupArgumentCount(id); }

void Extension_CallFunction(CVObjectBase*, CVObjectBase*, int32_t id, int32_t, RValue*, RValue*) {
    const CExtensionFunction* function = Extension_FunctionById(id);
    if (function == nullptr) return ReportRuntimeError("call to non-existent extension function %d", id);
    ReportRuntimeError("%s is not available yet", function->m_name != nullptr ? function->m_name : "");
}
