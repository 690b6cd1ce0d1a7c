/*
 * Opens skeletal animation to scripts from two sides. Calls about the calling instance reach its
 * animation state through SelfState, while calls that list a sprite's names or draw by sprite
 * index go through SkeletonSpriteAt. A typical routine presets its failure result, checks the
 * argument count, finds its target and overwrites the result only at the end, so an early return
 * needs no result of its own. Names and slots travel back through lists, event frames and bounds
 * through new arrays.
 */
#include "draw/sprites/builtins_skeleton.h"

#include <string>
#include <vector>

#include "assets/skeleton/skeleton_sprite.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/ds_builtin_support.h"
#include "draw/sprites/skeleton_draw.h"
#include "foundation/text/console.h"
#include "objects/instances/instance.h"
#include "objects/skeleton/skeleton_instance.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

// All bits are set, so this is white at full strength in any channel order.
constexpr uint32_t kSkeletonWhite = 0xFFFFFFFFu;

// Whether the call passed the arguments the row reads; else the count error, and the routine
// returns with its preset.
bool Reads(int32_t argc, int32_t count) {
    // Only a lower limit is given, so a routine must not read past the count it asked for here;
    // extra arguments are accepted.
    return Builtin_HasArguments(argc, count, kAnyArgumentCount, "%s() - wrong number of arguments");
}

// Null covers both a self that is not an instance and an instance without skeleton state, so
// callers need a single test.
CSkeletonInstance* SelfState(CVObjectBase* self) {
    CInstance* instance = Instance_From(self);
    return instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
}

// The sprite of that index when it is a skeleton sprite with a skeleton.
CSprite* SkeletonSpriteAt(int32_t index) {
    // The index is tested before the lookup. A sprite that comes back has a non-null m_skeleton,
    // which the callers dereference without a further check.
    CSprite* sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
    return sprite != nullptr && sprite->m_kind == SPRITE_KIND_SKELETON && sprite->m_skeleton != nullptr ? sprite
                                                                                                     : nullptr;
}

void SetArrayOfReals(RValue* result, const std::vector<double>& values) {
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    // The result takes the array before it is resized, so when the resize fails the array still
    // belongs to the result and is not lost.
    RValue_SetArray(result, array);
    if (!RefDynamicArray_Resize(array, static_cast<int32_t>(values.size()))) return;
    for (size_t i = 0; i < values.size(); ++i) RValue_SetReal(&array->m_items[i], values[i]);
}

// A track-0 animation that started without a mix puts the instance back at its first frame.
void RestartFrame(CVObjectBase* self, CSkeletonInstance* state) {
    // The image index and the frame of track 0 are both reset, so that the instance and its state
    // agree on where the animation stands.
    if (CInstance* instance = Instance_From(self)) instance->ImageIndex() = 0.0f;
    state->SetFrame(0, 0.0f);
}

// The list rows: a skeleton sprite's names into a list; false when the sprite or the list was bad
// (after the error).
bool ListInto(const RValue* args, int32_t argc, const char* notASkeleton,
              void (CSkeletonSprite::*list)(CDS_List*) const) {
    // The lister comes in as a member pointer, so the rows that use this helper differ only in
    // that pointer and in their error text. The sprite is checked before the list, so with both
    // bad only the sprite's error appears.
    if (!Reads(argc, 2)) return false;
    CSprite* sprite = SkeletonSpriteAt(ArgGetInt32(args, 0));
    if (sprite == nullptr) {
        ReportRuntimeError("%s", notASkeleton);
        return false;
    }
    CDS_List* target = DsBuiltin_List(ArgGetInt32(args, 1));
    if (target == nullptr) return false;
    (sprite->m_skeleton->*list)(target);
    return true;
}

void AttachmentCreate(RValue* result, CVObjectBase* self, const RValue* args, uint32_t colour, float alpha) {
    // The caller has already preset -1 and checked the count. This helper writes only the success
    // value, so each early return below means failure to the script.
    CSkeletonInstance* state = SelfState(self);
    if (state == nullptr) return;
    const int32_t index = ArgGetInt32(args, 1), frame = ArgGetInt32(args, 2);
    CSprite* sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
    // Negative frames are refused here; no upper limit is tested at this point.
    if (sprite == nullptr || frame < 0) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        ErrorConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                             sprite->m_name != nullptr ? sprite->m_name : "");
        return;
    }
    if (state->CreateAttachment(ArgGetString(args, 0), sprite, frame, ArgGetFloat(args, 3), ArgGetFloat(args, 4),
                                ArgGetFloat(args, 5), ArgGetFloat(args, 6), ArgGetFloat(args, 7), colour, alpha))
        RValue_SetReal(result, 1.0);
}

} // namespace

BUILTIN(F_SkeletonAnimationSet, 0) {
    RValue_SetReal(result, 0.0);
    if (!Reads(argc, 1)) return;
    CSkeletonInstance* state = SelfState(self);
    if (state == nullptr) return;
    // A false return means that no mix was started, and only then does the frame jump back. With a
    // mix running, the reset would disturb the blend from the old animation. The answer is 1 in
    // both cases.
    if (!state->SetAnimation(ArgGetString(args, 0), Instance_From(self))) RestartFrame(self, state);
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_SkeletonAnimationGet, 0) {
    // The track is optional and read only when exactly one argument came; any other count means
    // track 0.
    const int32_t track = argc == 1 ? ArgGetInt32(args, 0) : 0;
    CSkeletonInstance* state = SelfState(self);
    // If the name is returned as a temporary string, it lives until the end of this statement, so
    // the pointer from c_str stays valid during the call.
    RValue_SetString(result, state != nullptr ? state->GetAnimationName(track).c_str() : "");
}

BUILTIN(F_SkeletonAnimationMix, 0) {
    RValue_SetReal(result, -1.0);
    if (!Reads(argc, 3)) return;
    CSkeletonInstance* state = SelfState(self);
    if (state == nullptr) return;
    state->SetMix(ArgGetString(args, 0), ArgGetString(args, 1), ArgGetFloat(args, 2));
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_SkeletonAnimationSetExt, 0) {
    RValue_SetReal(result, -1.0);
    if (!Reads(argc, 2)) return;
    CSkeletonInstance* state = SelfState(self);
    if (state == nullptr) return;
    const int32_t track = ArgGetInt32(args, 1);
    // The animation is set on any track, but only track 0 is tied to the image index. Starting one
    // on track 1 without a mix leaves the instance's frame alone. The call must stay on the left
    // of the && so that it always runs.
    if (!state->SetAnimationOnTrack(ArgGetString(args, 0), track, Instance_From(self)) && track == 0)
        RestartFrame(self, state);
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_SkeletonAnimationGetExt, 0) {
    // A wrong count gives the same empty string as an instance without state, in addition to the
    // count error.
    if (!Reads(argc, 1)) return RValue_SetString(result, "");
    CSkeletonInstance* state = SelfState(self);
    RValue_SetString(result, state != nullptr ? state->GetAnimationName(ArgGetInt32(args, 0)).c_str() : "");
}

BUILTIN(F_SkeletonAnimationGetDuration, 0) {
    // Zero is the answer for a wrong count and for a missing state.
    RValue_SetReal(result, 0.0);
    if (!Reads(argc, 1)) return;
    if (CSkeletonInstance* state = SelfState(self)) RValue_SetReal(result, state->GetAnimationDuration(ArgGetString(args, 0)));
}

BUILTIN(F_SkeletonAnimationGetFrames, 0) {
    RValue_SetReal(result, 0.0);
    if (!Reads(argc, 1)) return;
    if (CSkeletonInstance* state = SelfState(self))
        RValue_SetReal(result, state->GetAnimationFrameCount(ArgGetString(args, 0)));
}

BUILTIN(F_SkeletonAnimationClear, 0) {
    RValue_SetReal(result, 0.0);
    if (!Reads(argc, 1)) return;
    // The result stays 0 whether or not a track was cleared.
    if (CSkeletonInstance* state = SelfState(self)) state->ClearTrack(ArgGetInt32(args, 0));
}

BUILTIN(F_SkeletonSkinSet, 0) {
    RValue_SetReal(result, -1.0);
    if (!Reads(argc, 1)) return;
    CSkeletonInstance* state = SelfState(self);
    if (state == nullptr) return;
    state->SetSkin(ArgGetString(args, 0));
    // The 1 tells that a state was there to receive the skin; it does not report whether the name
    // was found.
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_SkeletonSkinGet, 0) {
    CSkeletonInstance* state = SelfState(self);
    RValue_SetString(result, state != nullptr ? state->GetSkinName().c_str() : "");
}

BUILTIN(F_SkeletonAttachmentSet, 0) {
    RValue_SetReal(result, -1.0);
    if (!Reads(argc, 2)) return;
    CSkeletonInstance* state = SelfState(self);
    if (state == nullptr) return;
    const char* slot = ArgGetString(args, 0);
    std::string name;
    // The second argument can be an attachment's name or a sprite index. The kind is masked first,
    // so that flag bits beside it do not spoil the comparison. An index without a sprite leaves
    // the name empty, and SetAttachment is still called with it.
    if ((args[1].kind & RVALUE_KIND_MASK) == KIND_STRING) {
        name = ArgGetString(args, 1);
    } else if (CSprite* sprite = Sprite_Exists(ArgGetInt32(args, 1)) ? Sprite_Data(ArgGetInt32(args, 1)) : nullptr) {
        // The sprite's name doubles as the attachment's name, which is how a later call finds the
        // attachment made before. A new one takes frame 0, the sprite's origin and white at full
        // alpha.
        name = sprite->m_name != nullptr ? sprite->m_name : "";
        // One attachment per sprite: it is made the first time only.
        if (state->HasAttachment(slot, name.c_str()) == nullptr)
            state->CreateAttachment(name.c_str(), sprite, 0, static_cast<float>(sprite->m_originX),
                                    static_cast<float>(sprite->m_originY), 1.0f, 1.0f, 0.0f, kSkeletonWhite, 1.0f);
    }
    state->SetAttachment(slot, name.c_str(), false);
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_SkeletonAttachmentGet, 0) {
    if (!Reads(argc, 1)) return RValue_SetString(result, "");
    CSkeletonInstance* state = SelfState(self);
    RValue_SetString(result, state != nullptr ? state->GetAttachmentName(ArgGetString(args, 0)).c_str() : "");
}

BUILTIN(F_SkeletonAttachmentCreate, 0) {
    RValue_SetReal(result, -1.0);
    // Eight arguments are needed because the helper reads positions 0 to 7; colour and alpha are
    // fixed here.
    if (Reads(argc, 8)) AttachmentCreate(result, self, args, kSkeletonWhite, 1.0f);
}

BUILTIN(F_SkeletonAttachmentCreateColour, 0) {
    RValue_SetReal(result, -1.0);
    // Positions 8 and 9 carry the colour and alpha. The cast keeps the bits, so a colour passed as
    // -1 becomes 0xFFFFFFFF.
    if (Reads(argc, 10))
        AttachmentCreate(result, self, args, static_cast<uint32_t>(ArgGetInt32(args, 8)), ArgGetFloat(args, 9));
}

BUILTIN(F_SkeletonCollisionDrawSet, 0) {
    RValue_SetReal(result, -1.0);
    if (!Reads(argc, 1)) return;
    CSkeletonInstance* state = SelfState(self);
    if (state == nullptr) return;
    state->SetDrawCollision(ArgGetBool(args, 0));
    RValue_SetReal(result, 1.0);
}

namespace {

// The bone rows: the named bone through a ds_map, 1 or 0; -1 without a state.
template <typename Call>
void BoneThroughMap(RValue* result, CVObjectBase* self, int32_t argc, const RValue* args, Call call) {
    RValue_SetReal(result, -1.0);
    if (!Reads(argc, 2)) return;
    CSkeletonInstance* state = SelfState(self);
    if (state == nullptr) return;
    // The call's own failure gives 0, while -1 is left for a wrong count or a missing state, so
    // the script can tell them apart.
    RValue_SetReal(result, call(*state, ArgGetString(args, 0), ArgGetInt32(args, 1)) ? 1.0 : 0.0);
}

} // namespace

// This row and the next three differ only in the state method their lambda forwards to.
BUILTIN(F_SkeletonBoneDataGet, 0) {
    BoneThroughMap(result, self, argc, args,
                   [](CSkeletonInstance& s, const char* bone, int32_t map) { return s.GetBoneData(bone, map); });
}
BUILTIN(F_SkeletonBoneDataSet, 0) {
    BoneThroughMap(result, self, argc, args,
                   [](CSkeletonInstance& s, const char* bone, int32_t map) { return s.SetBoneData(bone, map); });
}
BUILTIN(F_SkeletonBoneStateGet, 0) {
    BoneThroughMap(result, self, argc, args,
                   [](CSkeletonInstance& s, const char* bone, int32_t map) { return s.GetBoneState(bone, map); });
}
BUILTIN(F_SkeletonBoneStateSet, 0) {
    BoneThroughMap(result, self, argc, args,
                   [](CSkeletonInstance& s, const char* bone, int32_t map) { return s.SetBoneState(bone, map); });
}

BUILTIN(F_DrawSkeleton, 0) {
    RValue_SetReal(result, -1.0);
    if (!Reads(argc, 11)) return;
    const int32_t index = ArgGetInt32(args, 0);
    CSprite* sprite = SkeletonSpriteAt(index);
    if (sprite == nullptr) return;
    CInstance* instance = Instance_From(self);
    // The calling instance is handed on only when it uses the very sprite being drawn. An instance
    // with sprite 5 that draws sprite 7 passes null, so its state is not applied to a foreign
    // skeleton.
    if (instance != nullptr && instance->i_spriteindex != index) instance = nullptr;
    // The frame is read as an integer and then widened, so no fraction reaches the draw. The
    // result stays -1 even after drawing.
    SkeletonSprite_DrawNamed(*sprite->m_skeleton, ArgGetString(args, 1), ArgGetString(args, 2),
                             static_cast<float>(ArgGetInt32(args, 3)), ArgGetFloat(args, 4), ArgGetFloat(args, 5),
                             ArgGetFloat(args, 6), ArgGetFloat(args, 7), ArgGetFloat(args, 8),
                             static_cast<uint32_t>(ArgGetInt32(args, 9)), ArgGetFloat(args, 10), instance);
}

BUILTIN(F_DrawSkeletonTime, 0) {
    RValue_SetReal(result, -1.0);
    if (!Reads(argc, 11)) return;
    CSprite* sprite = SkeletonSpriteAt(ArgGetInt32(args, 0));
    if (sprite == nullptr) return;
    // Unlike the frame above, the time keeps its fraction, and no instance is involved.
    SkeletonSprite_DrawAtTime(*sprite->m_skeleton, ArgGetString(args, 1), ArgGetString(args, 2), ArgGetFloat(args, 3),
                              ArgGetFloat(args, 4), ArgGetFloat(args, 5), ArgGetFloat(args, 6), ArgGetFloat(args, 7),
                              ArgGetFloat(args, 8), static_cast<uint32_t>(ArgGetInt32(args, 9)), ArgGetFloat(args, 10));
}

BUILTIN(F_DrawSkeletonInstance, 0) {
    RValue_SetReal(result, -1.0);
    if (!Reads(argc, 11)) return;
    const int32_t id = ArgGetInt32(args, 0);
    // A negative id is never looked up and ends in the same console message as an unknown one.
    CInstance* instance = id >= 0 ? Instance_FindById(id) : nullptr;
    if (instance == nullptr) return OutputConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
    CSkeletonInstance* state = instance->GetSkeletonInstance();
    if (state == nullptr)
        return OutputConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
    // The skeleton comes from the sprite the instance has now, and the state from the instance
    // itself; both are needed for the draw.
    CSprite* sprite = SkeletonSpriteAt(instance->i_spriteindex);
    if (sprite == nullptr) return;
    SkeletonSprite_DrawCopyOf(*sprite->m_skeleton, *state, ArgGetString(args, 1), ArgGetString(args, 2),
                              ArgGetFloat(args, 3), ArgGetFloat(args, 4), ArgGetFloat(args, 5), ArgGetFloat(args, 6),
                              ArgGetFloat(args, 7), ArgGetFloat(args, 8), static_cast<uint32_t>(ArgGetInt32(args, 9)),
                              ArgGetFloat(args, 10));
}

BUILTIN(F_DrawSkeletonCollision, 0) {
    RValue_SetReal(result, -1.0);
    if (!Reads(argc, 9)) return;
    CSprite* sprite = SkeletonSpriteAt(ArgGetInt32(args, 0));
    if (sprite == nullptr) return;
    (void)ArgGetInt32(args, 8); // the colour is read and not used: lines take the draw colour
    SkeletonSprite_DrawCollision(*sprite->m_skeleton, ArgGetString(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3),
                                 ArgGetFloat(args, 4), ArgGetFloat(args, 5), ArgGetFloat(args, 6), ArgGetFloat(args, 7),
                                 sprite);
}

// Here and in the next three rows the result stays -1 even on success; the names arrive in the
// list.
BUILTIN(F_SkeletonAnimationList, 0) {
    RValue_SetReal(result, -1.0);
    ListInto(args, argc, "skeleton_animation_list: Sprite is not a Skeleton", &CSkeletonSprite::ListAnimations);
}
BUILTIN(F_SkeletonSkinList, 0) {
    RValue_SetReal(result, -1.0);
    ListInto(args, argc, "skeleton_skin_list: Sprite is not a Skeleton", &CSkeletonSprite::ListSkins);
}
BUILTIN(F_SkeletonBoneList, 0) {
    RValue_SetReal(result, -1.0);
    ListInto(args, argc, "skeleton_bone_list: Sprite is not a Skeleton", &CSkeletonSprite::ListBones);
}
BUILTIN(F_SkeletonSlotList, 0) {
    RValue_SetReal(result, -1.0);
    ListInto(args, argc, "skeleton_slot_list: Sprite is not a Skeleton", &CSkeletonSprite::ListSlots);
}

BUILTIN(F_SkeletonSlotData, 0) {
    RValue_SetReal(result, -1.0);
    // This row does use the helper's answer: 1 once the list has been filled, otherwise the preset
    // -1.
    if (ListInto(args, argc, "skeleton_slot_map: Sprite is not a Skeleton", &CSkeletonSprite::ListSlotData))
        RValue_SetReal(result, 1.0);
}

BUILTIN(F_SkeletonSlotDataInstance, 0) {
    RValue_SetReal(result, -1.0);
    if (!Reads(argc, 1)) return;
    CSkeletonInstance* state = SelfState(self);
    if (state == nullptr) return;
    CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0));
    if (list == nullptr) return;
    // The data comes from the instance's live state, where the row above asks the sprite's
    // skeleton.
    state->GetSlotData(list);
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_SkeletonSlotColourSet, 0) {
    RValue_SetReal(result, -1.0);
    if (!Reads(argc, 3)) return;
    CSkeletonInstance* state = SelfState(self);
    if (state == nullptr) return;
    const char* slot = ArgGetString(args, 0);
    // Colour and alpha are separate settings of the slot, so the one call makes two changes.
    state->SetSlotColour(slot, static_cast<uint32_t>(ArgGetInt32(args, 1)));
    state->SetSlotAlpha(slot, ArgGetFloat(args, 2));
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_SkeletonSlotColourGet, 0) {
    RValue_SetReal(result, -1.0);
    if (!Reads(argc, 1)) return;
    if (CSkeletonInstance* state = SelfState(self))
        RValue_SetReal(result, static_cast<double>(state->GetSlotColour(ArgGetString(args, 0))));
}

BUILTIN(F_SkeletonSlotAlphaGet, 0) {
    RValue_SetReal(result, -1.0);
    if (!Reads(argc, 1)) return;
    if (CSkeletonInstance* state = SelfState(self)) RValue_SetReal(result, state->GetSlotAlpha(ArgGetString(args, 0)));
}

BUILTIN(F_SkeletonAnimationGetFrame, 0) {
    RValue_SetReal(result, -1.0);
    if (!Reads(argc, 1)) return;
    if (CSkeletonInstance* state = SelfState(self)) RValue_SetReal(result, state->GetFrame(ArgGetInt32(args, 0)));
}

BUILTIN(F_SkeletonAnimationSetFrame, 0) {
    // The result is 0 on each path, so it does not show whether the frame was set.
    RValue_SetReal(result, 0.0);
    if (!Reads(argc, 2)) return;
    if (CSkeletonInstance* state = SelfState(self)) state->SetFrame(ArgGetInt32(args, 0), ArgGetFloat(args, 1));
}

BUILTIN(F_SkeletonAnimationGetEventFrames, 0) {
    // The result is an array in each case. A single -1 stands for a wrong count, a missing state
    // or no matching event, so scripts can read the first item without testing the length.
    if (!Reads(argc, 2)) return SetArrayOfReals(result, {-1.0});
    CSkeletonInstance* state = SelfState(self);
    const std::vector<float> frames =
        state != nullptr ? state->GetEventFrames(ArgGetString(args, 0), ArgGetString(args, 1)) : std::vector<float>{};
    if (frames.empty()) return SetArrayOfReals(result, {-1.0});
    SetArrayOfReals(result, std::vector<double>(frames.begin(), frames.end()));
}

BUILTIN(F_SkeletonGetMinMax, 0) {
    float box[4] = {0, 0, 0, 0};
    CSkeletonInstance* state = SelfState(self);
    // The box is cleared again on failure because the call may have written part of it before
    // giving up. The script then gets four zeros.
    if (state == nullptr || !state->GetBoundsMinMax(&box[0], &box[1], &box[2], &box[3])) box[0] = box[1] = box[2] = box[3] = 0;
    SetArrayOfReals(result, {box[0], box[1], box[2], box[3]});
}

BUILTIN(F_SkeletonGetNumBounds, 0) {
    CSkeletonInstance* state = SelfState(self);
    RValue_SetReal(result, state != nullptr ? state->GetBoundsCount() : 0);
}

BUILTIN(F_SkeletonGetBounds, 0) {
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(result, array);
    std::string name;
    std::vector<float> points;
    CSkeletonInstance* state = SelfState(self);
    // The order matters: the count is checked before argument 0 is read, and the state before it
    // is used.
    const bool found = Reads(argc, 1) && state != nullptr && state->GetBounds(ArgGetInt32(args, 0), &name, &points);
    // The points are a flat run of coordinates, two for each point. Six floats make a count of 3
    // and an array of 2 + 2 * 3 = 8 items: the count, the name, then the coordinates from item 2
    // on. When nothing is found the array has just the first two items, with the count 0.
    const int32_t count = found ? static_cast<int32_t>(points.size() / 2) : 0;
    if (!RefDynamicArray_Resize(array, 2 + 2 * count)) return;
    RValue_SetReal(&array->m_items[0], count);
    RValue_SetString(&array->m_items[1], name.c_str());
    for (int32_t i = 0; i < 2 * count; ++i) RValue_SetReal(&array->m_items[2 + i], points[static_cast<size_t>(i)]);
}

// The result is left undefined: the slots arrive in the list.
BUILTIN(F_SkeletonFindSlot, 0) {
    if (!Reads(argc, 3)) return;
    CInstance* instance = Instance_From(self);
    CSkeletonInstance* state = SelfState(self);
    // A state can only come from a real instance, so this test also covers the instance pointer
    // used below.
    if (state == nullptr) return;
    CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 2));
    if (list == nullptr) return;
    CSprite* sprite = SkeletonSpriteAt(instance->i_spriteindex);
    if (sprite == nullptr) return;
    // The search uses the instance's current frame, position, scale and angle; arguments 0 and 1
    // are the point to test.
    const std::vector<std::string> slots = SkeletonSprite_FindSlotsAtPoint(
        *sprite->m_skeleton, instance, nullptr, nullptr, instance->GetImageIndex(), instance->i_x, instance->i_y,
        instance->i_imagescalex, instance->i_imagescaley, instance->i_imageangle, ArgGetFloat(args, 0),
        ArgGetFloat(args, 1));
    // The list is emptied only after the search, so the early returns above leave its old contents
    // in place. A search without a hit leaves it empty.
    list->Clear();
    for (const std::string& slot : slots) {
        RValue name;
        RValue_SetString(&name, slot.c_str());
        list->Add(&name);
        // The local value is released on each pass, after Add has returned, so the string it holds
        // does not leak.
        RValue_Free(&name);
    }
}
