#include "collision_world.h"

#include <algorithm>

#include "data/ds/ds_list.h"
#include "objects/collision_state.h"
#include "objects/collision_tree.h"
#include "objects/instance.h"
#include "rooms/room.h"

namespace {

bool BoxShape(int32_t sprite, SpriteShape* out) {
    if (sprite < 0 || sprite > CollisionSprites::kPreciseSprite) return false;
    const bool precise = sprite == CollisionSprites::kPreciseSprite;
    const int32_t side = precise ? 16 : 8 * (sprite + 1);
    *out = SpriteShape{};
    out->width = out->height = side;
    out->frameCount = precise ? 2 : 1;
    out->bbox = SpriteBox{0.0f, 0.0f, static_cast<float>(side - 1), static_cast<float>(side - 1)};
    out->precise = precise;
    return true;
}

int BoxFrames(int sprite) {
    SpriteShape shape;
    return BoxShape(sprite, &shape) ? shape.frameCount : -1;
}

// Solid masks: two precise boxes meet where their boxes do.
bool SolidMasks(int32_t, const SpritePose& a, int32_t, const SpritePose& b, bool) {
    return !(a.box.left > b.box.right || b.box.left > a.box.right || a.box.top > b.box.bottom ||
             b.box.top > a.box.bottom);
}

} // namespace

CollisionSprites::CollisionSprites() {
    Collision_ResetState();
    m_sprites.shape = BoxShape;
    m_sprites.frameCount = BoxFrames;
    m_sprites.preciseCollision = SolidMasks;
    ObjectsHooks_SetSprites(&m_sprites);
}

CollisionSprites::~CollisionSprites() { Collision_ResetState(); }

CInstance* CollisionWorld::Add(int32_t object, int32_t id, int32_t sprite, float x, float y) {
    CInstance* instance = m_fixture.AddInstance(object, id);
    instance->SetSpriteIndex(sprite);
    instance->SetPosition(x, y);
    CollisionTree_Insert(instance);
    return instance;
}

std::vector<int32_t> CollectedIds(const CDS_List& list) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < list.Size(); ++i) ids.push_back(static_cast<const CInstance*>(list.Get(i)->ptr)->i_id);
    std::sort(ids.begin(), ids.end());
    return ids;
}
