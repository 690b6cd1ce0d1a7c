#include "graphics/graphics_hooks.h"

#include "graphics/dialog_hook.h"
#include "system/system_hooks.h"

void Graphics_InstallHooks() { SystemHooks_SetDialogPreparation(GR_PrepareForDialog); }
