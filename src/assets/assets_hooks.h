#pragma once

struct CDeviceTexture;

// What the graphics floor installs into the asset floor (src/graphics/graphics_hooks.cpp): its say
// before a device texture is freed, which takes the texture out of everything the device still
// binds it to, and refuses (false) while it is a render target being drawn into.
using DeviceTextureFreeCheck = bool (*)(CDeviceTexture* texture);

struct AssetsHooks {
    DeviceTextureFreeCheck beforeTextureFree = nullptr;
};

const AssetsHooks& AssetsHooks_Get();
void AssetsHooks_SetTextureFreeCheck(DeviceTextureFreeCheck check);
void AssetsHooks_Reset();
