#pragma once

#include <cstdint>

// What instances hand the sprite mask tests.

// A bounding box in pixels, inclusive: left, top, right, bottom.
struct SpriteBox {
    float left, top, right, bottom;
};

// Where an instance places a sprite for a collision test: its frame (the image index truncated),
// its bounding box, position, scales and angle (degrees, counter-clockwise on screen).
struct SpritePose {
    int32_t frame;
    SpriteBox box;
    float x, y;
    float xscale, yscale;
    float angle;
};
