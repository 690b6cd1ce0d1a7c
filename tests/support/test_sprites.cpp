/*
 * Builds sprite table entries from text rows or plain box sizes. AddBox goes through Add and then
 * replaces the box; m_packed owns the mask bytes the sprites point into.
 */
#include "test_sprites.h"

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"

TestSprites::TestSprites() { Sprite_Init(); }

// Runs before m_packed is destroyed, so the table lets go of the sprites while their masks still
// exist.
TestSprites::~TestSprites() { Sprite_Free(); }

int32_t TestSprites::Add(const std::vector<std::string>& rows, int32_t originX, int32_t originY, bool precise,
                         bool rotatedRectangle) {
    const int32_t height = static_cast<int32_t>(rows.size());
    // Needs at least one row, and the first one sets the width for all.
    const int32_t width = static_cast<int32_t>(rows[0].size());
    std::vector<uint8_t>& packed = m_packed.emplace_back();
    for (const std::string& row : rows) {
        // Rounded up to whole bytes, the leftmost pixel in the highest bit: a row of 10 takes 2
        // bytes, and x = 9 sets 0x40 in the second.
        std::vector<uint8_t> bytes((row.size() + 7) / 8, 0);
        for (size_t x = 0; x < row.size(); ++x)
            if (row[x] == '#') bytes[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        packed.insert(packed.end(), bytes.begin(), bytes.end());
    }
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Data(index);
    sprite->m_width = width;
    sprite->m_height = height;
    sprite->m_frameCount = 1;
    sprite->m_originX = originX;
    sprite->m_originY = originY;
    sprite->m_bbox = SpriteBox{0, 0, static_cast<float>(width - 1), static_cast<float>(height - 1)};
    // Stays valid as more sprites are added: a growing m_packed moves its inner vectors, which
    // keep their buffers.
    sprite->m_packedMasks = packed.data();
    sprite->m_packedMaskCount = 1;
    sprite->m_precise = precise;
    sprite->m_rotatedRectangle = rotatedRectangle;
    return index;
}

int32_t TestSprites::AddBox(int32_t width, int32_t height, float left, float top, float right, float bottom,
                            int32_t originX, int32_t originY, bool rotatedRectangle) {
    const int32_t index = Add(std::vector<std::string>(height, std::string(width, '#')), originX, originY, false,
                              rotatedRectangle);
    Sprite_Data(index)->m_bbox = SpriteBox{left, top, right, bottom};
    return index;
}
