#pragma once

// Sprites for the benchmarks of what instances do with them, made in the sprite table.

#include <cstdint>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"

// A square sprite of one frame with its origin at the top left, tested by its box alone; answers
// its index.
inline int32_t Bench_AddBoxSprite(int32_t side) {
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Data(index);
    sprite->m_width = sprite->m_height = side;
    sprite->m_frameCount = 1;
    sprite->m_bbox = SpriteBox{0.0f, 0.0f, static_cast<float>(side - 1), static_cast<float>(side - 1)};
    sprite->m_precise = false;
    return index;
}
