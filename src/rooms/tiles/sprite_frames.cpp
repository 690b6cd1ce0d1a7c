#include "rooms/tiles/sprite_frames.h"

#include <cmath>

#include "assets/skeleton/skeleton_data.h"
#include "assets/skeleton/skeleton_sprite.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "objects/skeleton/skeleton_instance.h"

int32_t Layer_GetSpriteFrameCount(int32_t sprite) {
    const CSprite* data = Sprite_Data(sprite);
    if (data != nullptr && data->m_kind == SPRITE_KIND_SKELETON) {
        if (data->m_skeleton == nullptr || data->m_skeleton->Data() == nullptr) return 1;
        // What a fresh state would count: it plays the first animation on track 0.
        const SkSkeletonData* skeleton = data->m_skeleton->Data();
        return static_cast<int32_t>(CSkeletonInstance::AnimationFramesOf(
            skeleton->animations.empty() ? nullptr : skeleton->animations[0], data));
    }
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
