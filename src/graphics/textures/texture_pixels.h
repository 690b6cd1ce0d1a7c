#pragma once

#include <cstdint>

struct CDeviceTexture;

// Pixels to and from device textures, and one texture's rectangle drawn onto the current target.
// Pixels are 32-bit 0xAABBGGRR words, rows top first, w x h without padding.

// Uploads the block into the texture at (x, y), clipped to the texture (rows and columns of the
// block that fall outside are skipped); nothing when nothing of it lies inside.
void GR_Texture_WritePixels(const uint32_t* pixels, CDeviceTexture* texture, int32_t x, int32_t y, int32_t w,
                            int32_t h);
// A new block read from the back-buffer texture (GR_Texture_ReadPixels); the two sizes first are
// not read.
uint32_t* GR_GrabScreen(int32_t, int32_t, int32_t x, int32_t y, int32_t w, int32_t h);
// The back-buffer texture's pixel at (x, y); 0 outside it.
uint32_t GR_GetPixel(int32_t x, int32_t y);
// Draws the source's rectangle (sx, sy, w, h) at (x, y) of the destination, which the caller has
// made the render target, through an orthographic view of the destination; the matrices and the
// device's viewport are put back after.
void GR_Texture_CopyRegion(CDeviceTexture* destination, int32_t x, int32_t y, CDeviceTexture* source, int32_t sx,
                           int32_t sy, int32_t w, int32_t h);
