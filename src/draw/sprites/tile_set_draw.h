#pragma once

#include <cstdint>

class CBackground;
struct CDeviceTexture;

// Drawing over the tile-set resources (rooms/tiles/background.h), which the rooms floor keeps as data:
// the eight legacy background slots, legacy tiles and tilemaps draw from them here. A tile set
// draws its frame on a texture page when it has a page entry, else its own texture id.

// The texture a tile set's own image would give it: package tile sets have none (their frames are
// on the pages), so only the page entry's texture is preloaded when the record asks for it.
void Background_CreateTexture(CBackground* background);
// A package tile set's page entry lies in the package and stays as it is.
void Background_InitTPageEntry(CBackground* background);
// Frees the tile set's own texture, if it has one.
void Background_FreeTexture(CBackground* background);
// Every tile set of the table made ready to draw; run once the package has loaded.
void Background_PrepareTextures();

// A part of the frame (frame pixels) with its top-left at (x, y), scaled, unturned.
void Background_DrawPart(CBackground* background, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, uint32_t colour, float alpha);
// A part with four corner colours, turned by `degrees` about (x, y).
void Background_DrawGeneral(CBackground* background, float left, float top, float width, float height, float x,
                            float y, float xScale, float yScale, float degrees, uint32_t colourTopLeft,
                            uint32_t colourTopRight, uint32_t colourBottomRight, uint32_t colourBottomLeft,
                            float alpha);
// The frame repeated over the culling rectangle in the directions asked for (origin 0, 0).
void Background_DrawTiled(CBackground* background, float x, float y, float xScale, float yScale,
                          bool tileHorizontally, bool tileVertically, uint32_t colour, float alpha);

// How the tiles of a tile set are cut from its texture. Direct: every tile is a quad of the
// texture at u = column x pitch + offset (likewise v), one tile size wide. General: the frame is
// trimmed on its page, and each tile goes through `Background_DrawGeneral`. None: nothing draws.
enum class TileSetMode { None, Direct, General };
struct TileSetTexture {
    TileSetMode mode = TileSetMode::None;
    CDeviceTexture* texture = nullptr;
    float uOffset = 0, vOffset = 0;
    float uTile = 0, vTile = 0;
    float uPitch = 0, vPitch = 0;
    float pageScaleX = 1, pageScaleY = 1; // region size / frame size of a trimmed entry
};
TileSetTexture TileSet_Texture(const CBackground* background);
