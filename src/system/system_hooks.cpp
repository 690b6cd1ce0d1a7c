#include "system/system_hooks.h"

namespace {

constinit SystemHooks g_hooks{};

} // namespace

const SystemHooks& SystemHooks_Get() { return g_hooks; }

void SystemHooks_SetDialogPreparation(DialogPreparation step) { g_hooks.prepareForDialog = step; }

void SystemHooks_SetBackBufferSize(BackBufferSize size) { g_hooks.backBufferSize = size; }

void SystemHooks_Reset() { g_hooks = SystemHooks{}; }
