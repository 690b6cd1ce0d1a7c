#pragma once

#include <cstdint>

#include "script/builtins/builtin_variables.h"
#include "script/calls/variable_access.h"
#include "script/calls/variable_names.h"
#include "script/gc/object_base.h"
#include "script/values/ref_array.h"
#include "script/values/value.h"

// Members of script objects read and written as script code does, through their native
// properties: a name is a built-in variable's id or the variable id the name is given.

inline int32_t MemberId(const char* name) {
    const int32_t id = BuiltinVariable_Find(name);
    return id >= 0 ? id : Variable_FindOrAddName(name);
}

inline RValue ReadMember(CVObjectBase* object, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    RValue_InitUndefined(&out);
    Variable_GetOnObject(object, MemberId(name), index, &out, false, false);
    return out;
}

inline void WriteMember(CVObjectBase* object, const char* name, const RValue& value, int32_t index = ARRAY_INDEX_NONE) {
    RValue copy = value;
    object->SetVariable(MemberId(name), index, &copy);
}
