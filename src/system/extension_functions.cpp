/*
 * Answers every extension function lookup with the index -1, and turns any call by id into a
 * runtime error.
 */
#include "system/extension_functions.h"

#include "script/errors/runtime_error.h"

int32_t Extension_FindFunction(const char*) { return -1; }

int32_t Extension_GetArgCount(int32_t) { return -100; }

void Extension_CallFunction(CVObjectBase*, CVObjectBase*, int32_t id, int32_t, RValue*, RValue*) {
    ReportRuntimeError("call to non-existent extension function %d", id);
}
