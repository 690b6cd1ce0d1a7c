#include "rooms/tiles/sprite_frames.h"

#include <cmath>

#include "assets/sprites/sprite_table.h"

int32_t Layer_GetSpriteFrameCount(int32_t sprite) {
    const int32_t count = Sprite_FrameCount(sprite);
    return count > 0 ? count : 0;
}

float Layer_WrapFloat(float value, int32_t count) {
    if (count <= 0) return value;
    const float size = static_cast<float>(count);
    float wrapped = std::fmod(value, size);
    if (wrapped < 0.0f) wrapped += size;
    // A tiny negative remainder can round up to the count itself.
    return wrapped >= size ? 0.0f : wrapped;
}
