#pragma once

#include <cstdint>

struct CDeviceTexture;

// Texture ids are indexes into one table of texture entries. Freed slots keep their entry and are
// reused, lowest index first, before the table grows by one.
struct TextureEntry {
    CDeviceTexture* device; // null after the slot is freed
    int16_t width;          // the size asked for, or read from the image header
    int16_t height;
    float texelWidth;
    float texelHeight;
    uint8_t inUse;
    // Made by the engine for itself (the white texture of the primitives): it outlives every
    // package, and the graphics device frees it when it ends.
    uint8_t engineOwned;
};

// The lowest free slot, else a new one at the end; the slot is in use and empty.
int32_t Texture_AllocSlot();
// A texture over a page image of the package (its header read, nothing decoded): the slot's size
// is the header's, its texel size 1 / that size. A page that is no image leaves the slot in use
// without a device texture.
int32_t Texture_CreateFromPage(const uint8_t* page, uint32_t size, bool scalable);
// A texture over a device texture made elsewhere, with the size given and a texel size of 1 / that
// size (a size of 0 keeps a texel size of 0).
int32_t Texture_Register(CDeviceTexture* device, int32_t width, int32_t height);
// The same with the record's own size; an engine-owned slot outlives every package.
int32_t Texture_AddDevice(CDeviceTexture* device, bool engineOwned);
// Frees the device texture of a valid id and marks the slot free; nothing for an invalid id, and
// nothing when the device refuses to free it (a render target being drawn into).
void Texture_Free(int32_t id);
bool Texture_Exists(int32_t id);
TextureEntry* Texture_GetEntry(int32_t id);
CDeviceTexture* Texture_GetDevice(int32_t id);
// The pixel size of the id's page image; false for an id without one.
bool Texture_GetSize(int32_t id, int32_t* width, int32_t* height);
// The used fraction of the device texture: the slot's size times its texel size; 1 for an
// invalid id.
float Texture_GetUVWidth(int32_t id);
float Texture_GetUVHeight(int32_t id);
// Hints to the device that a texture is wanted soon or matters more; this back end makes device
// objects on first use and keeps no priorities, so they only say whether the id is valid.
bool Texture_Preload(int32_t id);
bool Texture_SetPriority(int32_t id, int32_t priority);
int32_t TextureTable_Count();
// Every slot dropped without touching the device textures, which stay with their list: for a
// device starting while the table still names the textures of one that ended.
void TextureTable_Reset();
// Every texture of the game freed; the table is emptied unless the engine's own textures remain,
// which keep their slots (the freed slots below them are reused first).
void TextureTable_Free();
// Every texture freed, the engine's own too: the graphics device's end.
void TextureTable_FreeAll();
