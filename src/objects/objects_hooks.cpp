#include "objects/objects_hooks.h"

namespace {

constinit ObjectsHooks g_hooks{};

} // namespace

const ObjectsHooks& ObjectsHooks_Get() { return g_hooks; }

void ObjectsHooks_SetInput(const InputQueries* input) { g_hooks.input = input; }
void ObjectsHooks_SetOs(const OsQueries* os) { g_hooks.os = os; }
void ObjectsHooks_SetRollback(const RollbackQueries* rollback) { g_hooks.rollback = rollback; }

void ObjectsHooks_SetGame(const GameQueries* game) { g_hooks.game = game; }
void ObjectsHooks_SetRunValues(const RunValueAccess* runValues) { g_hooks.runValues = runValues; }
void ObjectsHooks_SetInputSave(const InputSaveState* inputSave) { g_hooks.inputSave = inputSave; }

void ObjectsHooks_Reset() { g_hooks = ObjectsHooks{}; }
