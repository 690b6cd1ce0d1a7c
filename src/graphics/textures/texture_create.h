#pragma once

#include <cstdint>

class CBitmap32;
class IBitmap;

// The texture-table creators that make their device texture here, and the flush of every device
// texture. Each takes the lowest free slot (assets/textures/texture_table.h) and answers its id, or -1 when
// nothing could be made (the slot is then free again).

// Raw pixels when the byte size is width x height x 4 (a CPU texture of power-of-two size, texel
// size 1 / that size); otherwise an encoded image, copied so that the caller may free its block
// (texel size 1 / the image's size). The slot keeps the size given.
int32_t Texture_CreateFromData(int32_t width, int32_t height, const uint8_t* data, uint32_t byteSize);
// An encoded image (its header read, nothing decoded), copied; the slot takes the header's size.
int32_t Texture_CreateFromImageData(const uint8_t* data, uint32_t byteSize);
// A 32-bit image's words as they are (raw pixels as above); -1 for none or an invalid image.
int32_t Texture_CreateFromBitmap32(const CBitmap32* image);
// A bitmap made into such an image first (`CBitmap32::FromTBitmap` with the two options).
int32_t Texture_CreateFromTBitmap(IBitmap* bitmap, bool removeBackground, bool smooth);
// A white texture with one alpha byte a pixel (width x height bytes).
int32_t Texture_CreateFromAlpha8(int32_t width, int32_t height, const uint8_t* alpha);

// `Texture_Create`'s surface formats, and its render-target option bits (times 8 they are create
// flags: 8 asks that a flush of every texture short of a forced one keeps it).
constexpr int32_t kSurfaceFormatR16F = 1;
constexpr int32_t kSurfaceFormatR32F = 2;
// A texture of that size: a render target of exactly that size, or a CPU texture of power-of-two
// size; format R16F or R32F for surface formats 1 and 2, else 32-bit. Texel size 1 / the device's
// size. Sides above the largest texture side, or below 0, are refused.
int32_t Texture_Create(int32_t width, int32_t height, bool renderTarget, uint8_t optionBits, int32_t surfaceFormat);
// The create flags and device format `Texture_Create` asks for.
uint32_t Texture_CreateFlags(bool renderTarget, uint8_t optionBits);
int32_t Texture_DeviceFormat(int32_t surfaceFormat);

// Every device texture's device objects dropped, those kept on a flush too when forced.
void Texture_FlushAll(bool forced);
