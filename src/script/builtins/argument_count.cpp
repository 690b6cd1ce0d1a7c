#include "script/builtins/argument_count.h"

#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"

// The report, out of line: calls pass their counts almost always.
bool Builtin_ReportArgumentCount(int32_t least, const char* message) {
    if (message != nullptr) {
        ReportRuntimeError(message, CurrentBuiltinName);
    } else {
        ReportRuntimeError("%s :: takes %d argument%s", CurrentBuiltinName, least, least == 1 ? "" : "s");
    }
    return false;
}
