#pragma once

#include <array>
#include <cstdint>

class CSprite;

// Where a frame lies on its texture page, as scripts use it to draw with their own shaders:
// left, top, right, bottom in texture units (single precision), the trim offsets in pixels, and
// the share of the frame's width and height the page region keeps. A frame wraps into the frame
// count; a sprite without frames on a page, or a frame without an entry, is the whole texture.
std::array<double, 8> Sprite_FrameUVs(const CSprite& sprite, int32_t frame);
