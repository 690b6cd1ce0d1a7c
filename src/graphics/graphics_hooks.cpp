#include "graphics/graphics_hooks.h"

#include "assets/device_texture.h"
#include "assets/texture_table.h"
#include "graphics/dialog_hook.h"
#include "graphics/graphics_device.h"
#include "objects/objects_hooks.h"
#include "system/system_hooks.h"

namespace {

bool TextureSize(int32_t texture, int32_t* width, int32_t* height) {
    const CDeviceTexture* device = Texture_Exists(texture) ? Texture_GetDevice(texture) : nullptr;
    if (device == nullptr) return false;
    *width = device->width;
    *height = device->height;
    return true;
}

constexpr TextureQueries kTextures{.size = TextureSize};

} // namespace

void Graphics_InstallHooks() {
    SystemHooks_SetDialogPreparation(GR_PrepareForDialog);
    ObjectsHooks_SetTextures(&kTextures);
}
