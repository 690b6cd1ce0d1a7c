#include "draw/sprites/builtins_sprite_info.h"

#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/tpage_entry.h"
#include "objects/objects_hooks.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/gc/object_base.h"
#include "script/gc/root_stack.h"
#include "script/structs/struct_builders.h"
#include "script/values/ref_array.h"

namespace {

constexpr uint32_t kAttributes = kStructMemberAttributes;

void AddFrames(CVObjectBase* info, const CSprite& sprite) {
    const int32_t count = sprite.m_frames != nullptr ? sprite.m_frameCount : 0;
    RefDynamicArrayOfRValue* frames = PlainStruct_AddArray(info, "frames", count);
    for (int32_t i = count - 1; i >= 0; --i) {
        const TPageEntry* entry = sprite.m_frames[i];
        CVObjectBase* frame = PlainStruct_New(&frames->m_items[i]);
        if (entry == nullptr) continue;
        const struct {
            const char* name;
            int16_t value;
        } fields[] = {{"x", entry->sourceX},           {"y", entry->sourceY},
                      {"w", entry->sourceWidth},       {"h", entry->sourceHeight},
                      {"x_offset", entry->targetX},    {"y_offset", entry->targetY},
                      {"crop_width", entry->targetWidth}, {"crop_height", entry->targetHeight},
                      {"original_width", entry->frameWidth}, {"original_height", entry->frameHeight},
                      {"texture", entry->texture}};
        for (const auto& field : fields) frame->SetMemberInt(field.name, field.value, kAttributes);
    }
}

} // namespace

BUILTIN(F_SpriteGetInfo, 1) {
    CSprite* sprite = Sprite_Data(ArgGetInt32(args, 0));
    if (sprite == nullptr) return;
    CVObjectBase* info = PlainStruct_New(result);
    GCRootScope root(info);
    info->SetMemberInt("width", sprite->m_width, kAttributes);
    info->SetMemberInt("height", sprite->m_height, kAttributes);
    info->SetMemberInt("xoffset", sprite->m_originX, kAttributes);
    info->SetMemberInt("yoffset", sprite->m_originY, kAttributes);
    info->SetMemberBool("transparent", sprite->m_transparent, kAttributes);
    info->SetMemberBool("smooth", sprite->m_smooth, kAttributes);
    info->SetMemberBool("preload", sprite->m_preload, kAttributes);
    info->SetMemberInt("type", sprite->m_kind, kAttributes);
    info->SetMemberReal("bbox_left", sprite->m_bbox.left, kAttributes);
    info->SetMemberReal("bbox_top", sprite->m_bbox.top, kAttributes);
    info->SetMemberReal("bbox_right", sprite->m_bbox.right, kAttributes);
    info->SetMemberReal("bbox_bottom", sprite->m_bbox.bottom, kAttributes);
    info->SetMemberString("name", Sprite_Name(ArgGetInt32(args, 0)), kAttributes);
    info->SetMemberInt("num_subimages", sprite->m_frameCount, kAttributes);
    // The sequence stands on a floor above: its speed and keys come through the objects' hooks.
    const SpriteSequenceAnimation* sequences = ObjectsHooks_Get().spriteSequences;
    float speed = -1.0f;
    int32_t speedType = -1;
    if (sprite->m_sequence != nullptr && sequences != nullptr && sequences->playbackSpeed != nullptr)
        sequences->playbackSpeed(sprite->m_sequence, &speed, &speedType);
    info->SetMemberReal("frame_speed", speed, kAttributes);
    info->SetMemberInt("frame_type", speedType, kAttributes);
    info->SetMemberBool("use_mask", sprite->m_precise, kAttributes);
    info->SetMemberInt("num_masks", sprite->m_maskCount, kAttributes);
    // Skeletons are not built by this engine, so a skeleton sprite has no atlas or bones to list.
    if (sprite->m_kind == SPRITE_KIND_BITMAP) AddFrames(info, *sprite);
    if (sprite->m_nineSlice != nullptr) {
        info->SetMemberObject("nineslice", sprite->m_nineSlice, kAttributes);
    } else {
        RValue none{};
        RValue_SetUndefined(&none);
        info->SetMemberValue("nineslice", &none, kAttributes);
    }
    if (sprite->m_sequence != nullptr && sequences != nullptr && sequences->addInfoMembers != nullptr)
        sequences->addInfoMembers(sprite->m_sequence, info);
}
