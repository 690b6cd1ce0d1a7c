#pragma once

#include <cstdint>

struct CDeviceTexture;
struct FontGlyph;
struct FT_FaceRec_;

// The cells of a TrueType font's cache texture. Glyph images are rendered into cells on first
// draw; the cell filled longest ago is the next one reused, whatever was drawn since (drawing a
// cached glyph only stamps its cell's frame).
struct GlyphCacheCell {
    GlyphCacheCell* next = nullptr;
    GlyphCacheCell* previous = nullptr;
    FontGlyph* glyph = nullptr; // null while free
    int32_t x = 0;
    int32_t y = 0;
    int32_t lastUsedFrame = -1;
};

struct GlyphCache {
    GlyphCacheCell* head = nullptr; // most recently filled
    GlyphCacheCell* tail = nullptr; // the next to be reused
    CDeviceTexture* device = nullptr;
    FT_FaceRec_* face = nullptr;
    int32_t texture = -1;
    int32_t cellCount = 0;
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    int32_t gapX = 2;
    int32_t gapY = 2;
};

// 26.6 fixed point rounded up to whole pixels.
constexpr int32_t FixedToPixels(long value) { return static_cast<int32_t>((value + 63) >> 6); }

// A white, clear W x H texture for the face, divided into cells of its widest advance by 9/8 of its
// line height with 2-pixel gaps: as many as fit, at most `slots` and at least one. False when the
// texture cannot be made (the cache then has no cells).
bool GlyphCache_Init(GlyphCache* cache, int32_t width, int32_t height, FT_FaceRec_* face, int32_t slots);
// Renders the glyph into the tail cell, which becomes the head: a cell drawn from this frame sends
// the queued vertices to the device first, and its old glyph becomes uncached. The glyph's position
// and measures follow the rendered image, clipped to its cell; a glyph FreeType cannot load or
// render leaves the cell clear and keeps its measures. Only the cell is uploaded.
GlyphCacheCell* GlyphCache_Insert(GlyphCache* cache, FontGlyph* glyph, int32_t frame, bool antialias);
// Every cell freed and the texture id forgotten (the font's reset frees the texture).
void GlyphCache_Clear(GlyphCache* cache);
