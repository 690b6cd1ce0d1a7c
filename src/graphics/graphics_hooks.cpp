#include "graphics/graphics_hooks.h"

#include "assets/assets_hooks.h"
#include "graphics/dialog_hook.h"
#include "graphics/render_targets.h"
#include "system/system_hooks.h"

void Graphics_InstallHooks() {
    SystemHooks_SetDialogPreparation(GR_PrepareForDialog);
    AssetsHooks_SetTextureFreeCheck(GR_Texture_CheckFree);
}
