/*
 * Checks and converts the arguments of script calls, then passes them to the native-library layer
 * or to the option tables of the extension packages. The index DLL_Define returns goes back to the
 * script, which hands it in again as the id of external_call. The option routines keep no state
 * and look the package up by name on each call.
 */
#include "system/extensions/builtins_external.h"

#include <cmath>


#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "system/extensions/extension_packages.h"
#include "system/extensions/external_functions.h"

namespace {

constexpr int32_t kFixedArguments = 5; // library, function, call type, result type, count
constexpr int32_t kMostArguments = 16;
constexpr int32_t kMostStringArguments = 4;

// The extension-option built-ins check their argument count before anything else.
constexpr const char* kOneArgument = "%s() - requires one argument to be passed in";

constexpr int32_t kStringType = 1;

} // namespace

BUILTIN(F_ExternalDefine, 0) {
    RValue_SetReal(result, -1);
    // The count is checked before the fixed arguments are read, so that a short call never reads
    // past the arguments it was given.
    const char* wrongCount = "Wrong number of arguments to %s()";
    if (!Builtin_HasArguments(argc, kFixedArguments, kAnyArgumentCount, wrongCount)) return;
    const char* library = ArgGetString(args, 0);
    const char* function = ArgGetString(args, 1);
    const int32_t callType = ArgGetInt32(args, 2);
    const bool textResult = ArgGetInt32(args, 3) == kStringType;
    const int32_t count = ArgGetInt32(args, 4);
    // Added in 64 bits so that a huge count from the script cannot overflow. As argc is at least 5
    // here, a match also proves that count is not negative: 7 arguments need a count of 2.
    if (static_cast<int64_t>(count) + kFixedArguments != argc)
        return ReportRuntimeError(wrongCount, CurrentBuiltinName);
    if (count > kMostArguments) return ReportRuntimeError("DLL functions can have at most 16 arguments");
    // Beyond 4 arguments each type has to be exactly 0, so a type of 2, which passes as a number
    // in a shorter list, is refused here.
    if (count > kMostStringArguments) {
        for (int32_t i = 0; i < count; ++i) {
            if (ArgGetInt32(args, kFixedArguments + i) != 0)
                return ReportRuntimeError("DLL functions with more than 4 arguments cannot have string arguments");
        }
    }
    int32_t kinds[kExternalArgumentKinds] = {};
    for (int32_t i = 0; i < count; ++i) kinds[i] = ArgGetInt32(args, kFixedArguments + i) == kStringType ? 1 : 0;
    const int32_t index = DLL_Define(library, function, callType, count, kinds, textResult);
    RValue_SetReal(result, index);
    if (index == -1) ReportRuntimeError("Error defining an external function.");
}

BUILTIN(F_ExternalCall, 0) {
    RValue_SetReal(result, -1);
    if (argc < 1) return;
    // A NaN (a division by zero) would read as index 0 and call whatever was defined first.
    const double id = ArgGetReal(args, 0);
    if (!std::isfinite(id)) return ReportRuntimeError("external_call: the function index %g is not a finite number", id);
    const int32_t index = ArgGetInt32(args, 0);
    // A failed external_define leaves the script with -1, and a call with that id quietly keeps
    // the result -1.
    if (index < 0) return;
    // The id is taken off the front: of 3 arguments, DLL_Call gets the last 2.
    DLL_Call(self, other, index, argc - 1, args + 1, result);
}

BUILTIN(F_ExternalFree, 1) { DLL_Free(ArgGetString(args, 0)); }

BUILTIN(F_ExtensionGetOptions, 0) {
    if (!Builtin_HasArguments(argc, 1, 1, kOneArgument)) return;
    Extension_GetOptions(Extension_FindPackage(ArgGetString(args, 0)), result);
}

BUILTIN(F_ExtensionGetOptionCount, 0) {
    RValue_SetInt64(result, 0);
    if (!Builtin_HasArguments(argc, 1, 1, kOneArgument)) return;
    const int32_t count = Extension_GetOptionCount(Extension_FindPackage(ArgGetString(args, 0)));
    // A negative count stands for an unknown package, which keeps it apart from a known one with 0
    // options.
    if (count < 0)
        RValue_SetUndefined(result);
    else
        RValue_SetInt64(result, count);
}

BUILTIN(F_ExtensionGetOptionNames, 0) {
    if (!Builtin_HasArguments(argc, 1, 1, kOneArgument)) return;
    Extension_GetOptionNames(Extension_FindPackage(ArgGetString(args, 0)), result);
}

BUILTIN(F_ExtensionGetOptionValue, 0) {
    if (!Builtin_HasArguments(argc, 2, 2, "%s() - requires two arguments to be passed in")) return;
    const int32_t package = Extension_FindPackage(ArgGetString(args, 0));
    Extension_GetOptionValue(package, ArgGetString(args, 1), result);
}
