/*
 * Builds the same ten square sprites in two forms, directly in the sprite table or as package
 * source text, and places instances over them. Side gives the size for both forms, so they agree.
 * CollisionWorld's sprites are made before its room fixture and destroyed after it, by the order
 * of its members.
 */
#include "collision_world.h"

#include <algorithm>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "data/ds/containers/ds_list.h"
#include "objects/collision/collision_state.h"
#include "objects/collision/collision_tree.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"

namespace {

constexpr int32_t kPreciseSide = 16;
constexpr int32_t kPreciseFrames = 2;

// Sprite 0 has side 8, sprite 1 side 16 and sprite 8 side 72; the precise sprite leaves this
// progression.
int32_t Side(int32_t sprite) { return sprite == CollisionSprites::kPreciseSprite ? kPreciseSide : 8 * (sprite + 1); }

} // namespace

CollisionSprites::CollisionSprites() {
    Collision_ResetState();
    for (int32_t sprite = 0; sprite < CollisionSprites::kPreciseSprite; ++sprite)
        m_sprites.AddBox(Side(sprite), Side(sprite), 0.0f, 0.0f, static_cast<float>(Side(sprite) - 1),
                         static_cast<float>(Side(sprite) - 1), 0, 0);
    const int32_t precise = m_sprites.Add(std::vector<std::string>(kPreciseSide, std::string(kPreciseSide, '#')));
    Sprite_Data(precise)->m_frameCount = kPreciseFrames;
}

CollisionSprites::~CollisionSprites() { Collision_ResetState(); }

CInstance* CollisionWorld::Add(int32_t object, int32_t id, int32_t sprite, float x, float y) {
    CInstance* instance = m_fixture.AddInstance(object, id);
    instance->SetSpriteIndex(sprite);
    instance->SetPosition(x, y);
    // Sprite and position are set first, so the instance already has both when it reaches the
    // tree.
    CollisionTree_Insert(instance);
    return instance;
}

std::string CollisionSpriteSections() {
    std::string text;
    for (int32_t sprite = 0; sprite <= CollisionSprites::kPreciseSprite; ++sprite) {
        const bool precise = sprite == CollisionSprites::kPreciseSprite;
        const std::string side = std::to_string(Side(sprite)), last = std::to_string(Side(sprite) - 1);
        text += "sprite spr_collision" + std::to_string(sprite) + " {\n size " + side + " " + side + "\n bbox 0 0 " +
                last + " " + last + "\n collision " + (precise ? "1" : "0") + "\n frames" +
                (precise ? " none none" : " none") + "\n";
        if (precise) {
            text += " mask";
            for (int32_t row = 0; row < kPreciseSide; ++row) text += " \"" + std::string(kPreciseSide, '#') + "\"";
            text += "\n";
        }
        text += "}\n";
    }
    return text;
}

std::vector<int32_t> CollectedIds(const CDS_List& list) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < list.Size(); ++i) ids.push_back(static_cast<const CInstance*>(list.Get(i)->ptr)->i_id);
    // Sorting lets a test compare ids without depending on the order of collection; duplicates
    // stay in.
    std::sort(ids.begin(), ids.end());
    return ids;
}
