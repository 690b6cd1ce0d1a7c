/*
 * Calls builtins by name and returns their result, their number, or the text of the error they
 * throw. The other helpers go through CallBuiltin, which registers the builtins before looking the
 * name up.
 */
#include "call_builtin.h"

#include <gtest/gtest.h>

#include "package_fixture.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/structs/object_model.h"
#include "script/values/ref_string.h"

RValue CallBuiltin(const char* name, std::vector<RValue> arguments, CVObjectBase* self, CVObjectBase* other) {
    RegisterFixtureBuiltins();
    RValue result{};
    RValue_InitUndefined(&result);
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    const BuiltinFunction* record = Function_GetRecord(index);
    // An unknown name has already failed the test; the undefined result lets the caller go on.
    if (record == nullptr) return result;
    CurrentBuiltinScope scope(record->name);
    record->routine(&result, self, other, static_cast<int32_t>(arguments.size()), arguments.data());
    return result;
}

double CallBuiltinReal(const char* name, std::vector<RValue> arguments) {
    RValue result = CallBuiltin(name, std::move(arguments));
    EXPECT_EQ(RValue_Kind(&result), KIND_NUMBER) << name;
    return result.real;
}

std::string CallBuiltinError(const char* name, std::vector<RValue> arguments) {
    try {
        RValue result = CallBuiltin(name, std::move(arguments));
        RValue_Free(&result);
    } catch (const CVVTLException& e) {
        return e.Message();
    }
    // An empty string means that nothing was thrown.
    return "";
}

std::string CallBuiltinLongError(const char* name, std::vector<RValue> arguments) {
    try {
        RValue result = CallBuiltin(name, std::move(arguments));
        RValue_Free(&result);
    } catch (const CVVTLException& e) {
        RValue member{};
        RValue_InitUndefined(&member);
        // The thrown value need not be an object; if it is not, the member stays undefined and the
        // text is empty.
        if (RValue_Kind(&e.Value()) == KIND_OBJECT) JS_GetValue(e.Value().obj, &member, "longMessage");
        std::string text = RValue_Kind(&member) == KIND_STRING ? RValue_GetText(&member) : "";
        // The text is already copied into a std::string, so the member can be released.
        RValue_SetUndefined(&member);
        return text;
    }
    return "";
}
