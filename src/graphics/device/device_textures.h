#pragma once

#include <cstdint>

#include "assets/textures/device_texture.h"
#include "assets/textures/page_image.h"

// The device's side of textures: sizes, creation, the device objects made lazily from a record,
// and the two built-in textures.

// Create flags of `GR_Texture_CreateDevice`.
constexpr uint32_t TEXTURE_CREATE_TARGET = 0x2;     // exact size, a render target, no CPU copy
constexpr uint32_t TEXTURE_CREATE_DEPTH = 0x4;      // with TEXTURE_CREATE_TARGET: a depth buffer
constexpr uint32_t TEXTURE_CREATE_MIPS = 0x20;      // mips wanted
constexpr uint32_t TEXTURE_CREATE_KEPT = 0x40;      // kept by a flush of every texture short of a forced one

// `DeviceTextureFormat`s beyond the pages' two (page_image.h).
constexpr int32_t kDeviceFormatR16F = 9;
constexpr int32_t kDeviceFormatR32F = 10;
// Surface formats 1 and 2 make these; the device takes them as R16F and R32F.
constexpr int32_t kDeviceFormatSurfaceR16F = 12;
constexpr int32_t kDeviceFormatSurfaceR32F = 13;

// The largest side a texture may have: 2048 until a device exists, then the device's, at most 16384.
int32_t GR_GetMaxTextureSize();
void GR_UpdateMaxTextureSize();
// The smallest power of two not below `size` (from 1), at most the largest side.
int32_t GR_RoundTextureSize(int32_t size);
// Bytes a pixel of a device format on upload; 0 for a format the device has none for.
int32_t GR_FormatBytesPerPixel(int32_t format);

// A record of that size: without TEXTURE_CREATE_TARGET, each side rounded up to a power of two and
// a zeroed CPU copy; a size of 0 gives a 0 x 0 record with nothing.
CDeviceTexture* GR_Texture_CreateDevice(int32_t width, int32_t height, int32_t mipLevels, uint32_t createFlags,
                                        int32_t format);
// A CPU texture of format 6 at power-of-two size, filled with the pixels; `info` gets its size.
CDeviceTexture* GR_Texture_CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height,
                                            PageImageInfo* info);

// Mip settings: -1 none asked, 0 off, 1 on, 2 on where the texture asked for mips.
// Makes the device objects of a record.
void SetupD3DTexture(CDeviceTexture* texture, int32_t mipSetting);
// Makes the objects when they are missing or disagree with the mip setting; with `resolve`, copies a
// multisampled target's drawing into its texture.
void GR_Texture_Prepare(CDeviceTexture* texture, bool resolve, int32_t mipSetting);
void GR_Texture_Prefetch(CDeviceTexture* texture);
// Drops the device objects (the batch and the render targets forget the texture); the record stays.
void GR_Texture_Flush(CDeviceTexture* texture);
// Uploads a rectangle of the CPU copy, clipped to the texture; false without a CPU copy.
bool GR_Texture_UpdateRegion(CDeviceTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// A new block of width x height pixels read from level 0 (parts outside the texture read 0), which
// the caller frees with MemoryManager_Free; null when nothing of it lies inside.
uint32_t* GR_Texture_ReadPixels(CDeviceTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);

// The 16 x 16 white texture bound where none is, and the back-buffer-sized target every frame is
// drawn into.
CDeviceTexture* GR_DefaultTexture();
CDeviceTexture* GR_BackbufferTexture();
void GR_CreateDefaultTexture();
void GR_CreateBackbufferTexture();
void GR_FreeBuiltinTextures();
void GR_RecreateBuiltinTextures();
void GR_RecreateBackbufferTexture();
// Forgets the built-in textures and the largest side (the device has gone).
void DeviceTextures_Reset();
