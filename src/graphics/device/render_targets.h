#pragma once

#include <cstdint>

struct CDeviceTexture;

// What the pixel pipeline draws into and samples from: a stack of nine levels of four colour
// targets each (the depth buffer is that of the texture in colour slot 0), and the textures of the
// eight sampler stages, with the refusals that keep a texture from being read and written at once.
constexpr int32_t kRenderTargetLevels = 9;
constexpr int32_t kRenderTargetSlots = 4;
constexpr int32_t kTextureStages = 8;

// False at the last level; else the next level, a copy of the current one, becomes current.
bool GR_PushRenderTarget();
bool GR_PopRenderTarget();
// False for a slot outside 0 to 3.
bool GR_SetRenderTarget(int32_t slot, CDeviceTexture* texture);
void GR_BindRenderTargets();
// Takes the texture out of every level.
void GR_UnbindRenderTarget(CDeviceTexture* texture);
int32_t GR_GetRenderTargetLevel();
// Whether the current level has a depth buffer (its slot 0 texture was made with one).
bool GR_CurrentTargetHasDepth();
CDeviceTexture* GR_GetRenderTarget(int32_t level, int32_t slot);

void GR_SetTexture(int32_t stage, CDeviceTexture* texture);
void GR_D3D_SetTexture(int32_t stage, CDeviceTexture* texture, bool forced);
// Every stage emptied, with the default texture bound.
void GR_ResetTextureStages();
CDeviceTexture* GR_GetStageTexture(int32_t stage);

// The graphics floor's say before a device texture is freed (installed into the asset floor).
bool GR_Texture_CheckFree(CDeviceTexture* texture);
// Levels and stages emptied.
void RenderTargets_Reset();
