// The two data-structure built-ins that belong to no single kind.
#include "data/ds/ds_builtin_support.h"
#include "data/ds/ds_builtin_tables.h"
#include "data/ds/ds_pools.h"
#include "script/builtins/argument_readers.h"

namespace {

// Answers for any kind and index, and never reports: a script may ask about anything.
BUILTIN(F_DsExists, 2) {
    DsMutexGuard lock;
    int32_t index = ArgGetInt32(args, 0);
    int32_t kind = ArgGetInt32(args, 1);
    const DsPool* pool = DsPool_Get(kind);
    RValue_SetReal(result, pool != nullptr && DsPool_Live(pool, index) != nullptr);
}

BUILTIN(F_DsSetPrecision, 1) { DS_SetPrecision(ArgGetReal(args, 0)); }

constexpr BuiltinRow kCommonBuiltins[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},
};

} // namespace

std::span<const BuiltinRow> DsCommonBuiltins() { return kCommonBuiltins; }
