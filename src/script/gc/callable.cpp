/*
 * Decides whether a value names something callable: an object by its kind, anything else by
 * reducing it to an integer and testing built-ins before scripts.
 */
#include "script/gc/callable.h"

#include <cmath>

#include "script/builtins/builtin_functions.h"
#include "script/calls/scripts.h"
#include "script/gc/object_base.h"

namespace {

// The integer a number-like value names; false for values that name none.
bool IntegerOf(const RValue* value, int64_t* integer) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        // The limit stays just below 2^63, past which the cast is undefined. Fractions are cut, so
        // 3.7 names 3.
        if (!std::isfinite(value->real) || std::fabs(value->real) >= 9.2e18) return false;
        *integer = static_cast<int64_t>(value->real);
        return true;
    case KIND_INT32:
        *integer = value->i32;
        return true;
    case KIND_INT64:
        *integer = value->i64;
        return true;
    default:
        return false;
    }
}

} // namespace

bool ResolveCallable(const RValue* value) {
    if (value->kind == KIND_OBJECT) return value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_METHOD;
    int64_t index = 0;
    if (!IntegerOf(value, &index) || index < 0) return false;
    if (index < Function_GetCount()) return true;
    // With a base of 100000, 100002 asks for script 2; the INT32_MAX test keeps the narrowing cast
    // exact.
    return index >= FUNCTION_SCRIPT_BASE && index - FUNCTION_SCRIPT_BASE <= INT32_MAX &&
           Script_GetScript(static_cast<int32_t>(index - FUNCTION_SCRIPT_BASE)) != nullptr;
}
