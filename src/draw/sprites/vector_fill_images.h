#pragma once

#include <cstdint>
#include <vector>

#include "assets/sprites/vector_sprite.h"

class CSprite;

// The images vector sprites fill with: a bitmap character's pixels decoded from its data block,
// and a gradient's stops laid out as a small image. Pixels are 32-bit words, bytes R, G, B, A,
// rows top to bottom. The textures are made once the device exists: at start-up for the package's
// sprites, and as a vector file loads.

// The bitmap kinds: 0 JPEG after the shared tables, 1 JPEG, 2 JPEG with a zlib alpha plane, 3 PNG,
// 4 GIF, 5 and 8 palette rows (each padded to 4 bytes), 6, 7 and 9 32-bit pixels. False, with
// nothing in `pixels`, for another kind, an image that does not decode, or a size the bytes do not
// hold (every row, palette entry and pixel is held against its block; a palette index past the
// palette is transparent black). An alpha plane that does not inflate to a byte a pixel leaves the
// image's own alpha.
bool VectorFill_DecodeBitmap(int32_t kind, int32_t width, int32_t height, const VectorBitmapBytes& bytes,
                             std::vector<uint32_t>* pixels, int32_t* decodedWidth, int32_t* decodedHeight);

// A linear gradient's 256 x 1 image (texel i the colour at ratio i) or a radial one's 64 x 64
// (the colour at the truncated distance from the centre, rows and columns counted from -31 to 32,
// over 31 times 255). False, with nothing, for another kind.
bool VectorFill_GradientImage(int32_t kind, const std::vector<VectorGradientStop>& stops,
                              std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);

// Every gradient and every bitmap that carries its bytes in the sprite's vector records gets its
// texture (those already made are kept); nothing for a sprite without vector records.
void Sprite_MakeVectorTextures(CSprite* sprite);
// The same for every sprite of the package.
void Sprite_InitTextures();
