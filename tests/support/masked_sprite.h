#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_pose.h"

// A bitmap sprite whose masks come packed from rows of '#' (solid) and '.', as the package holds
// them; the packed bytes live as long as the sprite.
class MaskedSprite {
public:
    MaskedSprite(std::vector<std::vector<std::string>> masks, int32_t frames, int32_t originX = 0, int32_t originY = 0) {
        const int32_t height = static_cast<int32_t>(masks[0].size());
        const int32_t width = static_cast<int32_t>(masks[0][0].size());
        for (const auto& rows : masks)
            for (const std::string& row : rows) {
                std::vector<uint8_t> bytes((row.size() + 7) / 8, 0);
                for (size_t x = 0; x < row.size(); ++x)
                    if (row[x] == '#') bytes[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                m_packed.insert(m_packed.end(), bytes.begin(), bytes.end());
            }
        sprite.m_width = width;
        sprite.m_height = height;
        sprite.m_frameCount = frames;
        sprite.m_originX = originX;
        sprite.m_originY = originY;
        sprite.m_bbox = SpriteBox{0, 0, static_cast<float>(width - 1), static_cast<float>(height - 1)};
        sprite.m_packedMasks = m_packed.data();
        sprite.m_packedMaskCount = static_cast<int32_t>(masks.size());
    }

    CSprite sprite;

private:
    std::vector<uint8_t> m_packed;
};
