/*
 * Answers how many frames a sprite has, 0 when no query is installed, and wraps a position into
 * the range from 0 up to a count.
 */
#include "rooms/sprite_frames.h"

#include <cmath>

#include "objects/objects_hooks.h"

int32_t Layer_GetSpriteFrameCount(int32_t sprite) {
    const SpriteQueries* sprites = ObjectsHooks_Get().sprites;
    if (sprites == nullptr || sprites->frameCount == nullptr) return 0;
    const int32_t count = sprites->frameCount(sprite);
    return count > 0 ? count : 0;
}

float Layer_WrapFloat(float value, int32_t count) {
    if (count <= 0) return value;
    const float size = static_cast<float>(count);
    float wrapped = std::fmod(value, size);
    // fmod keeps the sign of `value`: -1 with a count of 4 gives -1, raised here to 3.
    if (wrapped < 0.0f) wrapped += size;
    // A tiny negative remainder can round up to the count itself.
    return wrapped >= size ? 0.0f : wrapped;
}
