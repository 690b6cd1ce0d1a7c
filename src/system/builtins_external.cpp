/*
 * Checks the arguments of the native-library and extension-option built-ins, then ends in a
 * runtime error because the work behind them is not available. The define and call functions set
 * their result to -1 first, so an early return still leaves a defined failure value. In
 * external_define each check relies on the one before it, so their order matters. The option
 * functions share one count check and then pass their arguments on unchanged to
 * Function_NotAvailable.
 */
#include "system/builtins_external.h"

#include "script/argument_readers.h"
#include "script/builtin_functions.h"
#include "script/errors/runtime_error.h"

namespace {

constexpr int32_t kFixedArguments = 5; // library, function, call type, result type, count
constexpr int32_t kMostArguments = 16;
constexpr int32_t kMostStringArguments = 4;

void NoNativeLibraries(const char* builtin) {
    ReportRuntimeError("%s() - no native library can be loaded yet", builtin);
}

// The extension-option built-ins check their argument count before anything else.
bool CountIs(int32_t argumentCount, int32_t wanted, const char* message) {
    if (argumentCount == wanted) return true;
    ReportRuntimeError("%s", message);
    return false;
}

} // namespace

void F_ExternalDefine(RValue* result, CVObjectBase*, CVObjectBase*, int32_t argumentCount, RValue* arguments) {
    RValue_SetReal(result, -1);
    // The count is checked before the fixed arguments are read, so that a short call never reads
    // past the arguments it was given.
    if (argumentCount < kFixedArguments) {
        ReportRuntimeError("Wrong number of arguments to external_define()");
        return;
    }
    // The values are dropped; the reads stay so that an argument of the wrong type is still
    // noticed by its reader.
    ArgGetString(arguments, 0);
    ArgGetString(arguments, 1);
    ArgGetInt32(arguments, 2);
    ArgGetInt32(arguments, 3);
    const int32_t count = ArgGetInt32(arguments, 4);
    // The sum is made in 64 bits, as a count near the int32 limit would overflow. A count of 2
    // needs 7 arguments. A negative count cannot match, since fewer than 5 arguments were refused
    // above, so the loop below stays within the arguments.
    if (static_cast<int64_t>(count) + kFixedArguments != argumentCount) {
        ReportRuntimeError("Wrong number of arguments to external_define()");
        return;
    }
    if (count > kMostArguments) {
        ReportRuntimeError("DLL functions can have at most 16 arguments");
        return;
    }
    // Up to 4 arguments may be of any type. From 5 on, each type must be 0: the types 0, 0, 0, 0,
    // 1 are refused at the last one.
    if (count > kMostStringArguments) {
        for (int32_t i = 0; i < count; ++i) {
            if (ArgGetInt32(arguments, kFixedArguments + i) != 0) {
                ReportRuntimeError("DLL functions with more than 4 arguments cannot have string arguments");
                return;
            }
        }
    }
    NoNativeLibraries("external_define");
}

void F_ExternalCall(RValue* result, CVObjectBase*, CVObjectBase*, int32_t argumentCount, RValue* arguments) {
    RValue_SetReal(result, -1);
    // The count is tested first, so a call without arguments never reads an id. Such a call and a
    // negative id return -1 without an error.
    if (argumentCount < 1 || ArgGetInt32(arguments, 0) < 0) return;
    NoNativeLibraries("external_call");
}

void F_ExternalFree(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue* arguments) {
    ArgGetString(arguments, 0);
    NoNativeLibraries("external_free");
}

void F_ExtensionGetOptions(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                           RValue* arguments) {
    if (!CountIs(argumentCount, 1, "extension_get_options() - requires one argument to be passed in")) return;
    Function_NotAvailable(result, self, other, argumentCount, arguments);
}

void F_ExtensionGetOptionCount(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                               RValue* arguments) {
    // Unlike its three siblings, this one sets a result before the count check: an int64 0,
    // written straight into the value, which stays when the count is wrong.
    RValue_SetUndefined(result);
    result->i64 = 0;
    result->kind = KIND_INT64;
    if (!CountIs(argumentCount, 1, "extension_get_option_count() - requires one argument to be passed in")) return;
    Function_NotAvailable(result, self, other, argumentCount, arguments);
}

void F_ExtensionGetOptionNames(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                               RValue* arguments) {
    if (!CountIs(argumentCount, 1, "extension_get_option_names() - requires one argument to be passed in")) return;
    Function_NotAvailable(result, self, other, argumentCount, arguments);
}

void F_ExtensionGetOptionValue(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                               RValue* arguments) {
    if (!CountIs(argumentCount, 2, "extension_get_option_value() - requires two arguments to be passed in")) return;
    Function_NotAvailable(result, self, other, argumentCount, arguments);
}
