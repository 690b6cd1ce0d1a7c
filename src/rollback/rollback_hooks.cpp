#include "rollback/rollback_hooks.h"

#include "objects/objects_hooks.h"

namespace {

constexpr RollbackQueries kRollback{};

} // namespace

void Rollback_InstallHooks() { ObjectsHooks_SetRollback(&kRollback); }
