#include "draw/draw_hooks.h"

#include "assets/font_table.h"
#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "objects/objects_hooks.h"

namespace {

bool Shape(int32_t index, SpriteShape* out) {
    const CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return false;
    *out = SpriteShape{sprite->m_width,    sprite->m_height,         sprite->m_originX,
                       sprite->m_originY,  sprite->m_frameCount,     sprite->m_kind,
                       sprite->m_bboxMode, sprite->m_boundingRadius, sprite->m_bbox,
                       sprite->m_precise,  sprite->m_rotatedRectangle};
    return true;
}

const uint8_t* Mask(int32_t index, int32_t frame) {
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return nullptr;
    sprite->UnpackMasks();
    return sprite->MaskForFrame(frame);
}

bool PreciseCollision(int32_t spriteA, const SpritePose& a, int32_t spriteB, const SpritePose& b, bool legacy) {
    CSprite* first = Sprite_Data(spriteA);
    if (first == nullptr) return false;
    CSprite* second = Sprite_Data(spriteB);
    return legacy ? first->PreciseCollision(a, second, b) : first->PreciseCollisionPixelCentres(a, second, b);
}

bool CollisionPoint(int32_t index, const SpritePose& pose, int32_t px, int32_t py) {
    CSprite* sprite = Sprite_Data(index);
    return sprite != nullptr && sprite->CollisionPoint(pose, px, py);
}

bool CollisionRectangle(int32_t index, const SpritePose& pose, const SpriteBox& rect) {
    CSprite* sprite = Sprite_Data(index);
    return sprite != nullptr && sprite->CollisionRectangle(pose, rect);
}

bool CollisionEllipse(int32_t index, const SpritePose& pose, const SpriteBox& rect) {
    CSprite* sprite = Sprite_Data(index);
    return sprite != nullptr && sprite->CollisionEllipse(pose, rect);
}

bool CollisionLine(int32_t index, const SpritePose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    CSprite* sprite = Sprite_Data(index);
    return sprite != nullptr && sprite->CollisionLine(pose, x1, y1, x2, y2);
}

bool NineSliceBox(int32_t index, float xscale, float yscale, bool legacy, SpriteBox* out) {
    const CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr || sprite->m_nineSlice == nullptr) return false;
    *out = sprite->GetNineSliceBBox(xscale, yscale, legacy);
    return true;
}

int FrameCount(int index) {
    const CSprite* sprite = Sprite_Data(index);
    return sprite != nullptr ? sprite->m_frameCount : -1;
}

float PlaybackSpeed(int index) {
    const CSprite* sprite = Sprite_Data(index);
    return sprite != nullptr ? sprite->m_playbackSpeed : 0.0f;
}

int PlaybackSpeedType(int index) {
    const CSprite* sprite = Sprite_Data(index);
    return sprite != nullptr ? sprite->m_playbackSpeedType : 0;
}

const char* SpriteName(int32_t index) { return Sprite_Exists(index) ? Sprite_Name(index) : nullptr; }
const char* FontName(int32_t index) { return Font_Exists(index) ? Font_Name(index) : nullptr; }

constexpr SpriteQueries kSprites{
    .frameCount = FrameCount,
    .shape = Shape,
    .mask = Mask,
    .preciseCollision = PreciseCollision,
    .collisionPoint = CollisionPoint,
    .collisionRectangle = CollisionRectangle,
    .collisionEllipse = CollisionEllipse,
    .collisionLine = CollisionLine,
    .nineSliceBox = NineSliceBox,
    .spriteName = SpriteName,
    .fontName = FontName,
    .spriteFind = Sprite_Find,
    .fontFind = Font_Find,
    .speed = PlaybackSpeed,
    .speedType = PlaybackSpeedType,
};

} // namespace

void Draw_InstallHooks() { ObjectsHooks_SetSprites(&kSprites); }
