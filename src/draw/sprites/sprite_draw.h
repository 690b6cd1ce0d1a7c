#pragma once

#include <cstdint>

class CInstance;
class CSprite;

// The one entry to drawing a sprite's frame. Each routine wraps the frame index into the sprite's
// frames (nothing for a sprite without frames, nor for a negative frame of a sprite its own
// sequence animates), skips, where it says so, a sprite whose bounding circle lies wholly outside
// the culling bounds (not while culling is bypassed, nor under a 3-D camera in the newer package
// format), and draws a bitmap frame through the page-entry quads and a vector frame through
// vector_draw.h, a skeleton through skeleton_draw.h (never culled). Angles are degrees; colours 0xBBGGRR, -1 white. A frame the quads cannot draw
// prints its error line and the caller goes on. A bitmap sprite with nine-slice drawing enabled is
// drawn as nine slices over the box its frame would cover (nine_slice_draw.h); the routines that
// draw parts of frames refuse it with a runtime error.

// Wraps the frame index: the floor of `frame` modulo the count, never negative.
int32_t Sprite_WrapFrameOutside(float frame, int32_t count);
inline int32_t Sprite_WrapFrame(float frame, int32_t count) {
    // Most draws name one of the sprite's own frames: its whole part, with nothing to wrap.
    if (frame >= 0.0f && frame < static_cast<float>(count)) return static_cast<int32_t>(frame);
    return Sprite_WrapFrameOutside(frame, count);
}

// Whether a circle of that radius about (cx, cy) meets the culling bounds, the bypass and the 3-D
// camera counted.
bool Sprite_CircleVisible(float cx, float cy, float radius);

void Sprite_Draw(CSprite* sprite, float frame, float x, float y, float xScale, float yScale, float angle,
                 uint32_t colour, float alpha);
void Sprite_DrawSimple(CSprite* sprite, int32_t frame, float x, float y);
void Sprite_DrawInstance(CSprite* sprite, CInstance* instance);
void Sprite_DrawInstanceSimple(CSprite* sprite, CInstance* instance);
// Nothing for a size of 0 or less, asked for or of the sprite.
void Sprite_DrawStretched(CSprite* sprite, int32_t frame, float x, float y, float width, float height,
                          uint32_t colour, float alpha);
void Sprite_DrawPart(CSprite* sprite, int32_t frame, float left, float top, float width, float height, float x,
                     float y, float xScale, float yScale, uint32_t colour, float alpha);
void Sprite_DrawGeneral(CSprite* sprite, int32_t frame, float left, float top, float width, float height, float x,
                        float y, float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                        uint32_t colour3, uint32_t colour4, float alpha);
void Sprite_DrawPos(CSprite* sprite, int32_t frame, const float cornerX[4], const float cornerY[4], uint32_t colour,
                    float alpha);
// The frame repeated over the area, in the directions asked for.
void Sprite_DrawTiled(CSprite* sprite, int32_t frame, float x, float y, float xScale, float yScale,
                      bool tileHorizontally, bool tileVertically, float areaLeft, float areaTop, float areaWidth,
                      float areaHeight, uint32_t colour, float alpha);
