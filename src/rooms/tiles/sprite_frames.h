#pragma once

#include <cstdint>

// How layers count a sprite's frames (the background and sprite elements' image index and the
// layer animation): 0 for an index that names no sprite.
int32_t Layer_GetSpriteFrameCount(int32_t sprite);

// Wraps a value into [0, count); a count of 0 or less leaves it as it is.
float Layer_WrapFloat(float value, int32_t count);
