/*
 * Describes a sprite to a script by filling a new plain struct. The members shared by all kinds
 * come first, then the frames of a bitmap sprite or the atlas and bones of a skeleton sprite, then
 * the nine-slice settings and what the sequence hooks add. The helpers receive the same struct and
 * hang their arrays on it before filling them, so new objects are reachable from the rooted struct
 * while later ones are being made. The sprite itself is just read.
 */
#include "draw/sprites/builtins_sprite_info.h"

#include "assets/skeleton/animation.h"
#include "assets/skeleton/skeleton_data.h"
#include "assets/skeleton/skeleton_sprite.h"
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
#include "script/values/ref_string.h"

namespace {

// One attribute set for the members set directly here, so they all behave alike toward scripts.
constexpr uint32_t kAttributes = kStructMemberAttributes;

void AddFrames(CVObjectBase* info, const CSprite& sprite) {
    // Without page entries the count is 0, and the script finds an empty "frames" array where it
    // would otherwise find no member.
    const int32_t count = sprite.m_frames != nullptr ? sprite.m_frameCount : 0;
    RefDynamicArrayOfRValue* frames = PlainStruct_AddArray(info, "frames", count);
    // Runs from the last slot down, but each struct goes to its own index, so the script still
    // sees the frames in sprite order.
    for (int32_t i = count - 1; i >= 0; --i) {
        const TPageEntry* entry = sprite.m_frames[i];
        CVObjectBase* frame = PlainStruct_New(&frames->m_items[i]);
        // A frame without an entry keeps its struct, left empty, so that array positions go on
        // matching frame numbers.
        if (entry == nullptr) continue;
        // Brace initialisation does not allow a narrowing conversion, so an entry field made wider
        // than 16 bits conflicts with this table when it is compiled. Widen value along with such
        // a field.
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

// Fits a list with size() and indexing whose items are pointers to something with a name string,
// which lets animations and skins share it. Positions in the list are kept, and the items must not
// be null.
template <typename Items>
void AddNames(CVObjectBase* info, const char* member, const Items& items) {
    RefDynamicArrayOfRValue* names = PlainStruct_AddArray(info, member, static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) RValue_SetString(&names->m_items[i], items[i]->name.c_str());
}

void AddBones(CVObjectBase* info, const SkSkeletonData& data) {
    RefDynamicArrayOfRValue* bones = PlainStruct_AddArray(info, "bones", static_cast<int32_t>(data.bones.size()));
    for (size_t i = 0; i < data.bones.size(); ++i) {
        const SkBoneData* bone = data.bones[i];
        CVObjectBase* entry = PlainStruct_New(&bones->m_items[i]);
        // A parent is given by name. A bone without one gets the member set to undefined, so that
        // all bone structs carry the same members and a script can compare the value directly.
        if (bone->parent != nullptr) {
            entry->SetMemberString("parent", bone->parent->name.c_str(), kAttributes);
        } else {
            RValue none{};
            RValue_SetUndefined(&none);
            entry->SetMemberValue("parent", &none, kAttributes);
        }
        entry->SetMemberString("name", bone->name.c_str(), kAttributes);
        entry->SetMemberInt("index", bone->index, kAttributes);
        const struct {
            const char* name;
            float value;
        } fields[] = {{"length", bone->length}, {"x", bone->x},           {"y", bone->y},
                      {"rotation", bone->rotation}, {"scale_x", bone->scaleX}, {"scale_y", bone->scaleY},
                      {"shear_x", bone->shearX}, {"shear_y", bone->shearY}};
        // These go in as reals, while index and transform_mode are integers; a further float field
        // just needs a row in the table.
        for (const auto& field : fields) entry->SetMemberReal(field.name, field.value, kAttributes);
        entry->SetMemberInt("transform_mode", static_cast<int32_t>(bone->transformMode), kAttributes);
    }
}

void AddSlots(CVObjectBase* info, const SkSkeletonData& data) {
    RefDynamicArrayOfRValue* slots = PlainStruct_AddArray(info, "slots", static_cast<int32_t>(data.slots.size()));
    for (size_t i = 0; i < data.slots.size(); ++i) {
        const SkSlotData* slot = data.slots[i];
        CVObjectBase* entry = PlainStruct_New(&slots->m_items[i]);
        entry->SetMemberString("name", slot->name.c_str(), kAttributes);
        entry->SetMemberInt("index", slot->index, kAttributes);
        // A slot without a bone gets a text here and not undefined, so this member is a string in
        // either case, unlike "parent" of a bone.
        entry->SetMemberString("bone", slot->boneData != nullptr ? slot->boneData->name.c_str() : "(none)", kAttributes);
        entry->SetMemberString("attachment", slot->attachmentName.c_str(), kAttributes);
        // The colour parts go out as the data holds them, without scaling or packing into one
        // colour word.
        entry->SetMemberReal("red", slot->color.r, kAttributes);
        entry->SetMemberReal("green", slot->color.g, kAttributes);
        entry->SetMemberReal("blue", slot->color.b, kAttributes);
        entry->SetMemberReal("alpha", slot->color.a, kAttributes);
        entry->SetMemberInt("blend_mode", static_cast<int32_t>(slot->blendMode), kAttributes);
        // The dark members exist just for slots with a dark colour, so a script must check for
        // them before reading. A member meant for all slots has to be set above this line.
        if (!slot->hasDarkColor) continue;
        entry->SetMemberReal("dark_red", slot->darkColor.r, kAttributes);
        entry->SetMemberReal("dark_green", slot->darkColor.g, kAttributes);
        entry->SetMemberReal("dark_blue", slot->darkColor.b, kAttributes);
        entry->SetMemberReal("dark_alpha", slot->darkColor.a, kAttributes);
    }
}

// The atlas pages and, with data, the animations, skins, bones and slots of a skeleton sprite.
void AddSkeleton(CVObjectBase* info, const CSkeletonSprite& skeleton) {
    // The one count is reported, sizes the array and bounds the loop, so num_atlas and the length
    // of atlas_textures agree.
    const int32_t pages = skeleton.GetAtlasPageCount();
    info->SetMemberInt("num_atlas", pages, kAttributes);
    RefDynamicArrayOfRValue* textures = PlainStruct_AddArray(info, "atlas_textures", pages);
    for (int32_t i = 0; i < pages; ++i) RValue_SetReal(&textures->m_items[i], skeleton.GetAtlasTexture(i));
    info->SetMemberBool("premultiplied", skeleton.IsPremultiplied(), kAttributes);
    const SkSkeletonData* data = skeleton.Data();
    // A skeleton without data still reports its atlas members; the names, bones and slots are then
    // left out altogether, not given as empty arrays.
    if (data == nullptr) return;
    AddNames(info, "animation_names", data->animations);
    AddNames(info, "skin_names", data->skins);
    AddBones(info, *data);
    AddSlots(info, *data);
}

} // namespace

BUILTIN(F_SpriteGetInfo, 1) {
    CSprite* sprite = Sprite_Data(ArgGetInt32(args, 0));
    // A missing sprite is no error here: result keeps what it held on entry.
    if (sprite == nullptr) return;
    CVObjectBase* info = PlainStruct_New(result);
    // The steps below create strings, arrays and further structs. The root holds info until the
    // function returns, so a collection started along the way cannot take it.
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
    // Both values start at -1 and are set as members in any case, so a sprite without a sequence
    // still has frame_speed and frame_type.
    float speed = -1.0f;
    int32_t speedType = -1;
    // The sequence, the hook table and the function pointer are tested in turn, since each may be
    // null on its own.
    if (sprite->m_sequence != nullptr && sequences != nullptr && sequences->playbackSpeed != nullptr)
        sequences->playbackSpeed(sprite->m_sequence, &speed, &speedType);
    info->SetMemberReal("frame_speed", speed, kAttributes);
    info->SetMemberInt("frame_type", speedType, kAttributes);
    info->SetMemberBool("use_mask", sprite->m_precise, kAttributes);
    info->SetMemberInt("num_masks", sprite->m_maskCount, kAttributes);
    // A sprite has one kind, so the struct gets either "frames" or the skeleton members; a vector
    // sprite gets neither.
    if (sprite->m_kind == SPRITE_KIND_BITMAP) AddFrames(info, *sprite);
    if (sprite->m_kind == SPRITE_KIND_SKELETON && sprite->m_skeleton != nullptr) AddSkeleton(info, *sprite->m_skeleton);
    // The member is there in both cases, undefined without settings, so a script can test its
    // value without asking first whether it exists.
    if (sprite->m_nineSlice != nullptr) {
        info->SetMemberObject("nineslice", sprite->m_nineSlice, kAttributes);
    } else {
        RValue none{};
        RValue_SetUndefined(&none);
        info->SetMemberValue("nineslice", &none, kAttributes);
    }
    // Tests its own pointer again because the table may offer one of the two functions without the
    // other. It runs last, when the struct already holds the other members.
    if (sprite->m_sequence != nullptr && sequences != nullptr && sequences->addInfoMembers != nullptr)
        sequences->addInfoMembers(sprite->m_sequence, info);
}
