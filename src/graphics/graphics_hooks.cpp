#include "graphics/graphics_hooks.h"

#include "assets/assets_hooks.h"
#include "graphics/dialog_hook.h"
#include "graphics/matrices.h"
#include "graphics/render_targets.h"
#include "graphics/shaders.h"
#include "graphics/surfaces.h"
#include "graphics/view.h"
#include "objects/objects_hooks.h"
#include "system/system_hooks.h"

namespace {

bool SurfaceIsTarget() { return Surface_GetTarget() != -1; }

constexpr GraphicsViewAccess kGraphicsView = {GR_SetViewArea, GR_SetMatrices, SurfaceIsTarget, GR_GetDrawDepth};

// Only shaders with a name answer to one.
const char* ShaderName(int32_t index) { return Shader_Exists(index) ? Shader_Get(index)->name : nullptr; }

constexpr ShaderAssetLookups kShaderLookups = {ShaderName, Shader_FindByName};

} // namespace

void Graphics_InstallHooks() {
    ObjectsHooks_SetShaders(&kShaderLookups);
    ObjectsHooks_SetGraphicsView(&kGraphicsView);
    SystemHooks_SetDialogPreparation(GR_PrepareForDialog);
    AssetsHooks_SetTextureFreeCheck(GR_Texture_CheckFree);
}
