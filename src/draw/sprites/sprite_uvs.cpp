/*
 * Turns one frame's texture page entry into eight numbers for scripts, falling back to the whole
 * texture wherever the entry or its texture gives no usable size.
 */
#include "draw/sprites/sprite_uvs.h"

#include "assets/sprites/sprite.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"

std::array<double, 8> Sprite_FrameUVs(const CSprite& sprite, int32_t frame) {
    const std::array<double, 8> whole{0, 0, 1, 1, 0, 0, 1, 1};
    if (sprite.m_frameCount <= 0 || sprite.m_frames == nullptr) return whole;
    // The remainder keeps the sign of the frame, so frame -1 of 4 gives -1 here and 3 after the
    // correction below.
    int32_t index = frame % sprite.m_frameCount;
    if (index < 0) index += sprite.m_frameCount;
    const TPageEntry* entry = sprite.m_frames[index];
    int32_t width = 0, height = 0;
    if (entry == nullptr || !Texture_GetSize(entry->texture, &width, &height) || width <= 0 || height <= 0)
        return whole;
    // Dividing by floats keeps the four edges below in single precision; they widen to double only
    // when stored in the array.
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // A damaged entry with no frame size keeps the whole frame rather than dividing by zero.
    const double xShare = entry->frameWidth != 0 ? static_cast<double>(entry->sourceWidth) / entry->frameWidth : 1.0;
    const double yShare =
        entry->frameHeight != 0 ? static_cast<double>(entry->sourceHeight) / entry->frameHeight : 1.0;
    return {entry->sourceX / w,
            entry->sourceY / h,
            (entry->sourceX + entry->targetWidth) / w,
            (entry->sourceY + entry->targetHeight) / h,
            static_cast<double>(entry->targetX),
            static_cast<double>(entry->targetY),
            xShare,
            yShare};
}
