#pragma once

#include <cstdint>

struct CDeviceTexture;

// The program's built-in images: a directory in the program's own data (u32 count, then (byte
// size, offset) pairs, the page images after them). Their page data is never freed with a texture.
enum EmbeddedTextureIndex : int32_t {
    kEmbeddedWhiteSquare = 0,
    kEmbeddedFirstParticleShape = 1, // shapes 0 to 13 at 1 to 14
    kEmbeddedDebugFontSheet = 15,
    kEmbeddedPointMarker = 16,
    kEmbeddedLoadingImage = 17,
};

// Remembers the directory of `byteSize` bytes; the entries that do not lie inside it are left out
// (they make no texture).
void EmbeddedTextures_Init(const uint8_t* directory, uint32_t byteSize);
// The program's own directory.
void EmbeddedTextures_InitProgram();
int32_t EmbeddedTextures_Count();
// A scalable page texture over image `index`, decoded on first use; null for an index outside the
// directory.
CDeviceTexture* EmbeddedTexture_Create(int32_t index);
// The same registered in the texture table as an engine-owned slot, which outlives every package
// until the graphics device ends; -1 for none.
int32_t EmbeddedTexture_CreateId(int32_t index);
// Whether the pointer lies inside the directory's images.
bool EmbeddedTextures_Contains(const void* pointer);
const uint8_t* EmbeddedTextures_GetData(int32_t index);
uint32_t EmbeddedTextures_GetSize(int32_t index);
