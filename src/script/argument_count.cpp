#include "script/argument_count.h"

#include "script/errors/runtime_error.h"

bool Builtin_HasArguments(const char* name, int32_t argumentCount, int32_t needed) {
    if (argumentCount >= needed) return true;
    ReportRuntimeError("%s :: takes %d argument%s", name, needed, needed == 1 ? "" : "s");
    return false;
}
