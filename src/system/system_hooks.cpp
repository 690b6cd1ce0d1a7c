#include "system/system_hooks.h"

namespace {

constinit SystemHooks g_systemHooks{};

} // namespace

const SystemHooks& SystemHooks_Get() { return g_systemHooks; }

void SystemHooks_SetDialogPreparation(DialogPreparation step) { g_systemHooks.prepareForDialog = step; }

void SystemHooks_Reset() { g_systemHooks = SystemHooks{}; }
