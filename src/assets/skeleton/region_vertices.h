#pragma once

#include <cstdint>

#include "assets/skeleton/attachments.h"
#include "assets/skeleton/skeleton.h"

// The four world corners of a region attachment on its bone, x and y, at out[offset], each stride
// floats after the last. Inline: a skeleton's draw asks it once per region slot, and with the
// offset and stride known the corners stay in registers.
inline void SkRegionAttachment_ComputeWorldVertices(const SkRegionAttachment* attachment, const SkBone* bone,
                                                    float* out, int32_t offset, int32_t stride) {
    const float* local = attachment->offset;
    const float a = bone->a, b = bone->b, c = bone->c, d = bone->d, x = bone->worldX, y = bone->worldY;
    auto corner = [&](int i, float* at) {
        const float lx = local[2 * i], ly = local[2 * i + 1];
        at[0] = lx * a + ly * b + x;
        at[1] = lx * c + ly * d + y;
    };
    corner(0, out + offset);
    corner(1, out + offset + stride);
    corner(2, out + offset + 2 * stride);
    corner(3, out + offset + 3 * stride);
}
