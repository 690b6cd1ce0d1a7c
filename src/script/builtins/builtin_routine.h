#pragma once

#include <cstdint>

#include "script/builtins/builtin_functions.h"
#include "script/values/value.h"

// The one way a built-in routine is written. The argument counts in the table are not enforced at
// calls, so a damaged package can pass fewer values than a routine reads; no routine may read past
// the values it was given.

// The arguments a routine reads, never fewer than it needs: when the call passed fewer, the missing
// ones read as undefined, which the argument readers report with the running built-in's name.
class BuiltinArguments {
public:
    static constexpr int32_t kMostNeeded = 8;
    BuiltinArguments(RValue* given, int32_t count, int32_t needed);
    BuiltinArguments(const BuiltinArguments&) = delete;
    BuiltinArguments& operator=(const BuiltinArguments&) = delete;

    RValue* values;

private:
    RValue m_padded[kMostNeeded];
};

// Defines a built-in routine; declare it elsewhere as `BuiltinRoutine name;`. The body sees
// `result` (undefined on entry), `self` and `other`, `argc` (the count the call passed) and
// `args`, which holds at least `needed` values. A routine that refuses a call with too few
// arguments, rather than reading them as undefined, says so first with `Builtin_HasArguments`
// (script/builtins/argument_count.h).
#define BUILTIN(name, needed)                                                                                     \
    static void name##_Body(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argc, RValue* args); \
    void name(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argc, RValue* args) {              \
        static_assert((needed) >= 0 && (needed) <= BuiltinArguments::kMostNeeded, "fixed arguments to pad");      \
        if constexpr ((needed) == 0) {                                                                            \
            name##_Body(result, self, other, argc, args);                                                         \
        } else {                                                                                                  \
            BuiltinArguments padded(args, argc, needed);                                                          \
            name##_Body(result, self, other, argc, padded.values);                                                \
        }                                                                                                         \
    }                                                                                                             \
    static void name##_Body([[maybe_unused]] RValue* result, [[maybe_unused]] CVObjectBase* self,                 \
                            [[maybe_unused]] CVObjectBase* other, [[maybe_unused]] int32_t argc,                  \
                            [[maybe_unused]] RValue* args)
