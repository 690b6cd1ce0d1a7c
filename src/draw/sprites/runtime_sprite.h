#pragma once

#include <cstdint>

class CBitmap32;
class CSprite;
class IBitmap;
class IBitmapLoader;

// Sprites made while the game runs keep their frames as images (CSprite::m_bitmaps) so that they
// can be changed later, with a texture and an owned page entry per frame. Making textures needs
// the graphics floor, so these stand here, over the sprite record of the asset floor.

// How an image becomes frames: `frames` across its width, the precise-mask switch, the background
// steps (the bottom-left colour made transparent, its edges softened), the origin, and whether the
// image's own alpha is kept (masked).
struct SpriteImageOptions {
    int32_t frames = 1;
    bool precise = false;
    bool removeBack = false;
    bool smooth = false;
    int32_t originX = 0;
    int32_t originY = 0;
    bool masked = true;
};

// What follows every change of a sprite's images: textures, page entries, the box and the masks.
void Sprite_CreateTextures(CSprite* sprite);
void Sprite_Refresh(CSprite* sprite);

// The sprite cleared, then image 0 of the loader cut into `frames` frames of width / frames
// pixels (at least one frame, and never more than the image has columns, so that no frame is
// empty). False, with "CSprite::LoadStrip :: Unable to load sprite data" on the output console and
// the sprite left empty, without an image.
bool Sprite_LoadStrip(CSprite* sprite, IBitmapLoader* loader, bool removeBack, bool smooth, int32_t frames,
                      bool masked);
// Width x height 32-bit pixels made into the sprite's frames; box mode 0, preloaded.
bool Sprite_LoadFromPixels(CSprite* sprite, const uint32_t* pixels, int32_t width, int32_t height,
                           const SpriteImageOptions& options);
// An encoded image, told by its first bytes (JPEG, GIF or PNG); false when it is none of them or
// does not decode.
bool Sprite_LoadFromImageData(CSprite* sprite, const uint8_t* data, uint32_t size, const SpriteImageOptions& options);
// A file of the save area, else of the bundle area.
bool Sprite_LoadFromFile(CSprite* sprite, const char* name, const SpriteImageOptions& options);

// The sprite becomes one frame of the image (its size), converted as the switches say.
void Sprite_CreateFromBitmap(CSprite* sprite, IBitmap* image, bool precise, bool transparent, bool smooth,
                             bool preload, int32_t originX, int32_t originY, bool masked);
// One more frame: the image converted and scaled (nearest neighbour) to the sprite's size, which a
// sprite without frames takes from the image.
void Sprite_AddFrameFromBitmap(CSprite* sprite, IBitmap* image, bool removeBack, bool smooth, bool masked);
// A bitmap sprite's images and settings copied (not its kind, speed, sequence, name or index); a
// package sprite's page entries are shared, not copied. Nothing for another kind.
void Sprite_CopyFrom(CSprite* sprite, const CSprite* source);
// A package sprite's frames read back from its pages into images; false when a page cannot be
// read (no device, or a bitmap sprite without entries).
bool Sprite_ReadBackFrames(CSprite* sprite);
// The source's frames appended, scaled to this sprite's size. A sprite without images reports
// that it has to be duplicated first.
void Sprite_Merge(CSprite* sprite, const CSprite* source);
// Each frame's alpha from the brightness of the source's frame (wrapped into its count).
void Sprite_SetAlphaFromSprite(CSprite* sprite, const CSprite* source);
