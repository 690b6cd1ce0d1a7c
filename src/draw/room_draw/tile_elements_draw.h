#pragma once

class CLayer;
struct CLayerOldTilemapElement;
struct CLayerTileElement;
struct CRoomTile;

// Single tiles and the legacy room content: each culled against the view's rectangle (left, top,
// right, bottom) by the span its scales give it, whichever way a negative scale turns it.

// A tile element: a part of its sprite's first frame, at its position plus the layer's offset.
void Room_DrawTileElement(const float cull[4], const CLayer* layer, const CLayerTileElement* tile);
// Every legacy tile record of an old tile batch, drawn as a tile element of that sprite.
void Room_DrawOldTileBatch(const float cull[4], const CLayer* layer, const CLayerOldTilemapElement* batch);
// A legacy tile of the room's table: a part of its tile set's frame.
void Room_DrawLegacyTile(const float cull[4], const CRoomTile& tile);
// The room's visible legacy background slots that name a tile set, in slot order: those behind
// the content, or those in front of it.
void Room_DrawLegacyBackgrounds(const float cull[4], bool foreground);
