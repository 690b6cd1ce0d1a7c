/*
 * Checks that an argument count lies between two inclusive limits, and otherwise reports an error
 * naming the running built-in and answers false.
 */
#include "script/argument_count.h"

#include "script/builtin_functions.h"
#include "script/errors/runtime_error.h"

bool Builtin_HasArguments(int32_t argc, int32_t least, int32_t most, const char* message) {
    if (argc >= least && argc <= most) return true;
    if (message != nullptr) {
        ReportRuntimeError(message, CurrentBuiltinName);
    } else {
        ReportRuntimeError("%s :: takes %d argument%s", CurrentBuiltinName, least, least == 1 ? "" : "s");
    }
    return false;
}
