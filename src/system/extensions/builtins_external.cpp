#include "system/extensions/builtins_external.h"

#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "system/extensions/extension_packages.h"

namespace {

constexpr int32_t kFixedArguments = 5; // library, function, call type, result type, count
constexpr int32_t kMostArguments = 16;
constexpr int32_t kMostStringArguments = 4;

// The extension-option built-ins check their argument count before anything else.
constexpr const char* kOneArgument = "%s() - requires one argument to be passed in";

void NoNativeLibraries() {
    ReportRuntimeError("%s() - no native library can be loaded yet", CurrentBuiltinName);
}

} // namespace

BUILTIN(F_ExternalDefine, 0) {
    RValue_SetReal(result, -1);
    // The count is checked before the fixed arguments are read, so that a short call never reads
    // past the arguments it was given.
    const char* wrongCount = "Wrong number of arguments to %s()";
    if (!Builtin_HasArguments(argc, kFixedArguments, kAnyArgumentCount, wrongCount)) return;
    ArgGetString(args, 0);
    ArgGetString(args, 1);
    ArgGetInt32(args, 2);
    ArgGetInt32(args, 3);
    const int32_t count = ArgGetInt32(args, 4);
    if (static_cast<int64_t>(count) + kFixedArguments != argc)
        return ReportRuntimeError(wrongCount, CurrentBuiltinName);
    if (count > kMostArguments) return ReportRuntimeError("DLL functions can have at most 16 arguments");
    if (count > kMostStringArguments) {
        for (int32_t i = 0; i < count; ++i) {
            if (ArgGetInt32(args, kFixedArguments + i) != 0)
                return ReportRuntimeError("DLL functions with more than 4 arguments cannot have string arguments");
        }
    }
    NoNativeLibraries();
}

BUILTIN(F_ExternalCall, 0) {
    RValue_SetReal(result, -1);
    if (argc < 1 || ArgGetInt32(args, 0) < 0) return;
    NoNativeLibraries();
}

BUILTIN(F_ExternalFree, 1) {
    ArgGetString(args, 0);
    NoNativeLibraries();
}

BUILTIN(F_ExtensionGetOptions, 0) {
    if (!Builtin_HasArguments(argc, 1, 1, kOneArgument)) return;
    Extension_GetOptions(Extension_FindPackage(ArgGetString(args, 0)), result);
}

BUILTIN(F_ExtensionGetOptionCount, 0) {
    RValue_SetInt64(result, 0);
    if (!Builtin_HasArguments(argc, 1, 1, kOneArgument)) return;
    const int32_t count = Extension_GetOptionCount(Extension_FindPackage(ArgGetString(args, 0)));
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
