#include "call_builtin.h"

#include <gtest/gtest.h>

#include "package_fixture.h"
#include "script/builtin_functions.h"

RValue CallBuiltin(const char* name, std::vector<RValue> arguments, CVObjectBase* self, CVObjectBase* other) {
    RegisterFixtureBuiltins();
    RValue result{};
    RValue_InitUndefined(&result);
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    const BuiltinFunction* record = Function_GetRecord(index);
    if (record == nullptr) return result;
    CurrentBuiltinScope scope(record->name);
    record->routine(&result, self, other, static_cast<int32_t>(arguments.size()), arguments.data());
    return result;
}
