#pragma once

#include <cstdint>

class CNineSliceData;
class CSprite;

// A bitmap sprite drawn as nine slices into a target of the given size: the corners keep their
// size, the sides and the centre fill the rest, each by its tile mode. A negative width or height
// mirrors the drawing (the origin too). Angles are degrees, colours 0xBBGGRR (-1 white). With
// `topLeft` (x, y) is the target's top-left corner; otherwise the sprite's origin, scaled to the
// target, is placed there. Nothing is drawn for a missing sprite, one of another kind than bitmap,
// one without frames, or a frame whose page is missing.
//
// When every mode stretches, the nine quads go straight into one reservation of the batch.
// Otherwise the geometry is built once per size, frame and sprite (and after a change of the
// settings), kept in the settings' mesh and replayed at the draw's position, angle, colour and
// alpha.
void NineSlice_Draw(CNineSliceData* data, float x, float y, float targetWidth, float targetHeight, float angle,
                    uint32_t colour, float alpha, int32_t frame, CSprite* sprite, bool topLeft);

// Rebuilds the mesh for that size and frame of the sprite (the frame already wrapped). A frame
// whose page is missing leaves an empty mesh.
void NineSlice_BuildMesh(CNineSliceData* data, float targetWidth, float targetHeight, int32_t frame,
                         const CSprite* sprite);

// Submits the mesh as it stands, in runs that fit the batch.
void NineSlice_DrawMesh(CNineSliceData* data, float x, float y, float angle, uint32_t colour, float alpha,
                        bool topLeft);

// The mesh path alone: rebuilt when stale, then submitted. Without a sprite only a mesh that is
// current for the size and frame is drawn.
void NineSlice_DrawCached(CNineSliceData* data, float x, float y, float targetWidth, float targetHeight, float angle,
                          uint32_t colour, float alpha, int32_t frame, CSprite* sprite, bool topLeft);
