// The instance variables of position, motion, identity, flags, depth, the bounding box, the
// sprite, the image and the mask.
#include "objects/instances/instance_variables.h"

#include "objects/instances/instance_fields.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "objects/collision/bounding_box.h"
#include "objects/collision/collision_tree.h"
#include "objects/instances/instance.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_type.h"
#include "script/builtins/builtin_variable_rules.h"

namespace {

// Reads one bit as 1.0 or 0.0. A self that is not an instance gives undefined, as in the other
// getters here, except that GV_Id treats plain structs separately.
bool Flag(CVObjectBase* self, uint32_t flag, RValue* out) {
    CInstance* instance = Instance_From(self);
    return instance == nullptr
               ? BuiltinVariable_SetUndefined(out)
               : BuiltinVariable_SetReal(out, (instance->m_instanceFlags & flag) != 0 ? 1.0 : 0.0);
}

// Changes the bit and nothing else, so it suits flags that need no further work on a change; solid
// goes through CInstance::SetSolid instead.
void SetFlag(CInstance* instance, uint32_t flag, bool on) {
    if (on)
        instance->m_instanceFlags |= flag;
    else
        instance->m_instanceFlags &= ~flag;
}

// A float field of the instance read as a number: a member of the record, or the accessor of
// one kept in the hot-field columns.
template <auto Field>
bool GetFloat(CVObjectBase* self, RValue* out) {
    // std::invoke takes a data member pointer and an accessor's pointer alike, so i_x and
    // XPrevious share this code.
    CInstance* instance = Instance_From(self);
    return instance == nullptr ? BuiltinVariable_SetUndefined(out)
                               : BuiltinVariable_SetReal(out, std::invoke(Field, instance));
}

// Narrows to float and stores with no further work. The assignment goes through what std::invoke
// returns, so an accessor given here has to return a reference, as ImageSpeed does.
template <auto Field>
void StoreNumber(CVObjectBase* self, double number) {
    if (CInstance* instance = Instance_From(self)) std::invoke(Field, instance) = NarrowToFloat(number);
}

// A setter whose number goes to the variable's number store.
template <void (*Store)(CVObjectBase*, double)>
bool SetNumber(CVObjectBase* self, RValue* value) {
    // Without an instance the value is not even converted, and the assignment still returns true,
    // so it is dropped quietly.
    if (Instance_From(self) != nullptr) Store(self, BuiltinVariable_Number(value));
    return true;
}

// The sprite's size or origin along one axis times the instance's scale on it, in single
// precision; 0 while the sprite does not exist.
bool SpriteMeasure(CVObjectBase* self, RValue* out, int32_t CSprite::*measure, float CInstance::*scale) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return BuiltinVariable_SetUndefined(out);
    const CSprite* sprite = Sprite_Data(instance->i_spriteindex);
    if (sprite == nullptr) return BuiltinVariable_SetReal(out, 0.0);
    // The scale keeps its sign: a width of 32 at scale -1.5 measures -48.
    return BuiltinVariable_SetReal(out, static_cast<float>(sprite->*measure) * (instance->*scale));
}

// A linear search by pointer, whose cost grows with the number of instances waiting.
bool IsListed(const List<CInstance*>& list, const CInstance* instance) {
    for (CInstance* listed : list)
        if (listed == instance) return true;
    return false;
}

} // namespace

// Position and motion ---------------------------------------------------------------------------

void SN_X(CVObjectBase* self, double number) {
    // SetPosition takes both coordinates, so the one not being set is passed back unchanged.
    if (CInstance* instance = Instance_From(self)) instance->SetPosition(NarrowToFloat(number), instance->i_y);
}
void SN_Y(CVObjectBase* self, double number) {
    if (CInstance* instance = Instance_From(self)) instance->SetPosition(instance->i_x, NarrowToFloat(number));
}
// These four write only their own field and do not go through SetPosition, so the instance stays
// where it is.
void SN_XPrevious(CVObjectBase* self, double number) { StoreNumber<&CInstance::XPrevious>(self, number); }
void SN_YPrevious(CVObjectBase* self, double number) { StoreNumber<&CInstance::YPrevious>(self, number); }
void SN_XStart(CVObjectBase* self, double number) { StoreNumber<&CInstance::i_xstart>(self, number); }
void SN_YStart(CVObjectBase* self, double number) { StoreNumber<&CInstance::i_ystart>(self, number); }
// Speeds and direction go through CInstance's methods, while their getters read plain fields. Keep
// direct stores out of here: they would skip what those methods do.
void SN_HSpeed(CVObjectBase* self, double number) {
    if (CInstance* instance = Instance_From(self)) instance->SetHSpeed(NarrowToFloat(number));
}
void SN_VSpeed(CVObjectBase* self, double number) {
    if (CInstance* instance = Instance_From(self)) instance->SetVSpeed(NarrowToFloat(number));
}
void SN_Direction(CVObjectBase* self, double number) {
    // Passed on as a double; the other motion setters narrow to float first.
    if (CInstance* instance = Instance_From(self)) instance->SetDirection(number);
}
void SN_Speed(CVObjectBase* self, double number) {
    if (CInstance* instance = Instance_From(self)) instance->SetSpeed(NarrowToFloat(number));
}
// Friction, gravity and its direction are stored as they come, narrowed to float but with no range
// check or wrapping: a gravity direction of 400 stays 400.
void SN_Friction(CVObjectBase* self, double number) { StoreNumber<&CInstance::i_friction>(self, number); }
void SN_Gravity(CVObjectBase* self, double number) { StoreNumber<&CInstance::i_gravity>(self, number); }
void SN_GravityDirection(CVObjectBase* self, double number) { StoreNumber<&CInstance::i_gravitydir>(self, number); }

// The pairs below share one path: the getter reads the field through GetFloat, and the setter
// turns the RValue into a double with SetNumber and hands it to the SN_ function, which also
// accepts a plain number directly. The int32_t argument goes unused.
bool GV_X(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::i_x>(self, out); }
bool SV_X(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_X>(self, value); }
bool GV_Y(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::i_y>(self, out); }
bool SV_Y(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_Y>(self, value); }
bool GV_XPrevious(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::XPrevious>(self, out); }
bool SV_XPrevious(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_XPrevious>(self, value); }
bool GV_YPrevious(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::YPrevious>(self, out); }
bool SV_YPrevious(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_YPrevious>(self, value); }
bool GV_XStart(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::i_xstart>(self, out); }
bool SV_XStart(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_XStart>(self, value); }
bool GV_YStart(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::i_ystart>(self, out); }
bool SV_YStart(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_YStart>(self, value); }

bool GV_HSpeed(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::i_hspeed>(self, out); }
bool SV_HSpeed(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_HSpeed>(self, value); }
bool GV_VSpeed(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::i_vspeed>(self, out); }
bool SV_VSpeed(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_VSpeed>(self, value); }
bool GV_Direction(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::i_direction>(self, out); }
bool SV_Direction(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_Direction>(self, value); }
bool GV_Speed(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::i_speed>(self, out); }
bool SV_Speed(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_Speed>(self, value); }
bool GV_Friction(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::i_friction>(self, out); }
bool SV_Friction(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_Friction>(self, value); }
bool GV_Gravity(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::i_gravity>(self, out); }
bool SV_Gravity(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_Gravity>(self, value); }
bool GV_GravityDirection(CVObjectBase* self, int32_t, RValue* out) {
    return GetFloat<&CInstance::i_gravitydir>(self, out);
}
bool SV_GravityDirection(CVObjectBase* self, int32_t, RValue* value) {
    return SetNumber<SN_GravityDirection>(self, value);
}

// Identity, flags and depth ---------------------------------------------------------------------

bool GV_InCollisionTree(CVObjectBase* self, int32_t, RValue* out) {
    return Flag(self, INSTANCE_IN_COLLISION_TREE, out);
}

bool GV_ObjectIndex(CVObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = Instance_From(self);
    return instance == nullptr ? BuiltinVariable_SetUndefined(out)
                               : BuiltinVariable_SetReal(out, instance->i_objindex);
}

// A reference to the instance: the id in the low half, the reference tag in the high half.
bool GV_Id(CVObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) {
        // A self whose class name is exactly "Object" answers -1; a null self or another class
        // answers undefined. The null checks come before strcmp, which needs a valid string.
        const bool plainStruct = self != nullptr && self->m_className != nullptr && std::strcmp(self->m_className, "Object") == 0;
        return plainStruct ? BuiltinVariable_SetReal(out, -1.0) : BuiltinVariable_SetUndefined(out);
    }
    RValue_SetUndefined(out);
    // The cast to uint32_t keeps a negative id from sign-extending over the tag. Id 100001
    // (0x186A1) gives 0x7FF80000000186A1.
    out->i64 = static_cast<int64_t>(0x7FF8000000000000ull | static_cast<uint32_t>(instance->i_id));
    out->kind = KIND_REF;
    return true;
}

bool GV_Solid(CVObjectBase* self, int32_t, RValue* out) { return Flag(self, INSTANCE_SOLID, out); }
// Uses SetSolid, not SetFlag as visible and persistent do, so a direct write of the bit would
// bypass that method.
bool SV_Solid(CVObjectBase* self, int32_t, RValue* value) {
    if (CInstance* instance = Instance_From(self)) instance->SetSolid(BuiltinVariable_NonZero(BuiltinVariable_Number(value)));
    return true;
}

bool GV_Visible(CVObjectBase* self, int32_t, RValue* out) { return Flag(self, INSTANCE_VISIBLE, out); }
// Only the flag changes, and the value is converted only when there is an instance to receive it.
bool SV_Visible(CVObjectBase* self, int32_t, RValue* value) {
    if (CInstance* instance = Instance_From(self))
        SetFlag(instance, INSTANCE_VISIBLE, BuiltinVariable_NonZero(BuiltinVariable_Number(value)));
    return true;
}
bool GV_Managed(CVObjectBase* self, int32_t, RValue* out) { return Flag(self, INSTANCE_MANAGED, out); }
bool GV_Persistent(CVObjectBase* self, int32_t, RValue* out) { return Flag(self, INSTANCE_PERSISTENT, out); }
bool SV_Persistent(CVObjectBase* self, int32_t, RValue* value) {
    if (CInstance* instance = Instance_From(self))
        SetFlag(instance, INSTANCE_PERSISTENT, BuiltinVariable_NonZero(BuiltinVariable_Number(value)));
    return true;
}

bool GV_Depth(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::i_depth>(self, out); }
// The room places the instance again at the end of the phase.
bool SV_Depth(CVObjectBase* self, int32_t, RValue* value) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return true;
    // Compared after conversion to float, so a number that differs only beyond float precision
    // counts as no change and queues nothing.
    const float depth = BuiltinVariable_Float(value);
    if (depth == instance->i_depth) return true;
    // The field takes the new depth at once, so a read in the same phase sees it although the room
    // has not moved the instance yet.
    instance->i_depth = depth;
    List<CInstance*>& pending = Run_PendingDepthChanges();
    // One entry is enough however often the depth changes: going from 0 to 5 to 7 queues the
    // instance once, and i_depth already holds 7.
    if (!IsListed(pending, instance)) pending.Add(instance);
    return true;
}

// Bounding box ----------------------------------------------------------------------------------

// A side of the box, brought up to date first when a setter marked it out of date.
template <int Side>
bool GetBoxSide(CVObjectBase* self, RValue* out) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return BuiltinVariable_SetUndefined(out);
    // Has to run before the read, or i_bbox could still hold the sides from before the last
    // change.
    Instance_UpdateBoundingBox(instance);
    return BuiltinVariable_SetReal(out, instance->i_bbox[Side]);
}

// i_bbox is ordered left, top, right, bottom, so these indices must match whatever fills it.
bool GV_BBoxLeft(CVObjectBase* self, int32_t, RValue* out) { return GetBoxSide<0>(self, out); }
bool GV_BBoxTop(CVObjectBase* self, int32_t, RValue* out) { return GetBoxSide<1>(self, out); }
bool GV_BBoxRight(CVObjectBase* self, int32_t, RValue* out) { return GetBoxSide<2>(self, out); }
bool GV_BBoxBottom(CVObjectBase* self, int32_t, RValue* out) { return GetBoxSide<3>(self, out); }

// Sprite, image and mask ------------------------------------------------------------------------

bool GV_SpriteIndex(CVObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = Instance_From(self);
    return instance == nullptr ? BuiltinVariable_SetUndefined(out)
                               : BuiltinVariable_SetReal(out, instance->i_spriteindex);
}
bool SV_SpriteIndex(CVObjectBase* self, int32_t, RValue* value) {
    // The method gets an index converted straight to int32; SV_MaskIndex, by contrast, rounds its
    // number through float.
    if (CInstance* instance = Instance_From(self)) instance->SetSpriteIndex(RValue_ToInt32(value));
    return true;
}

bool GV_ImageIndex(CVObjectBase* self, int32_t, RValue* out) {
    // Reads through GetImageIndex, not the raw ImageIndex that the setter below stores, so the two
    // are not plain mirrors of one field.
    CInstance* instance = Instance_From(self);
    return instance == nullptr ? BuiltinVariable_SetUndefined(out)
                               : BuiltinVariable_SetReal(out, instance->GetImageIndex());
}
// Stored as it is: the animation wraps it later.
void SN_ImageIndex(CVObjectBase* self, double number) { StoreNumber<&CInstance::ImageIndex>(self, number); }
bool SV_ImageIndex(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_ImageIndex>(self, value); }

// -1 while the image animates; otherwise the image shown.
bool GV_ImageSingle(CVObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return BuiltinVariable_SetUndefined(out);
    // Any speed but zero counts as animating, negative ones included: speed -0.5 reads as -1,
    // speed 0 as the current image.
    return BuiltinVariable_SetReal(out, instance->ImageSpeed() != 0.0f ? -1.0 : instance->GetImageIndex());
}
bool SV_ImageSingle(CVObjectBase* self, int32_t, RValue* value) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return true;
    const double single = BuiltinVariable_Number(value);
    // A negative number resumes at speed 1, whatever the speed was before, and leaves the image
    // index alone. Setting 2 stores index 2 and speed 0; setting -1 afterwards runs on from index
    // 2.
    if (single < 0.0) {
        instance->ImageSpeed() = 1.0f;
    } else {
        // The fraction is kept: 2.5 is stored as 2.5, not rounded to an image.
        instance->ImageIndex() = NarrowToFloat(single);
        instance->ImageSpeed() = 0.0f;
    }
    return true;
}

bool GV_ImageNumber(CVObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = Instance_From(self);
    return instance == nullptr ? BuiltinVariable_SetUndefined(out)
                               : BuiltinVariable_SetReal(out, instance->GetImageNumber());
}

bool GV_SpriteWidth(CVObjectBase* self, int32_t, RValue* out) {
    // Width goes with the x scale and height with the y scale, ignoring the image angle: a sprite
    // 32 wide at x scale 2 gives 64 at any rotation.
    return SpriteMeasure(self, out, &CSprite::m_width, &CInstance::i_imagescalex);
}
bool GV_SpriteHeight(CVObjectBase* self, int32_t, RValue* out) {
    return SpriteMeasure(self, out, &CSprite::m_height, &CInstance::i_imagescaley);
}
bool GV_SpriteXOffset(CVObjectBase* self, int32_t, RValue* out) {
    // A mirrored instance gets a negated offset: origin 16 at x scale -1 gives -16.
    return SpriteMeasure(self, out, &CSprite::m_originX, &CInstance::i_imagescalex);
}
bool GV_SpriteYOffset(CVObjectBase* self, int32_t, RValue* out) {
    return SpriteMeasure(self, out, &CSprite::m_originY, &CInstance::i_imagescaley);
}

bool GV_ImageXScale(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::i_imagescalex>(self, out); }
// Both scales and the angle are handed to CInstance's setters after narrowing; storing the field
// directly would skip their work.
void SN_ImageXScale(CVObjectBase* self, double number) {
    if (CInstance* instance = Instance_From(self)) instance->SetImageXScale(NarrowToFloat(number));
}
bool SV_ImageXScale(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_ImageXScale>(self, value); }
bool GV_ImageYScale(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::i_imagescaley>(self, out); }
void SN_ImageYScale(CVObjectBase* self, double number) {
    if (CInstance* instance = Instance_From(self)) instance->SetImageYScale(NarrowToFloat(number));
}
bool SV_ImageYScale(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_ImageYScale>(self, value); }
bool GV_ImageAngle(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::i_imageangle>(self, out); }
void SN_ImageAngle(CVObjectBase* self, double number) {
    if (CInstance* instance = Instance_From(self)) instance->SetImageAngle(NarrowToFloat(number));
}
bool SV_ImageAngle(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_ImageAngle>(self, value); }
bool GV_ImageAlpha(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::i_imagealpha>(self, out); }
void SN_ImageAlpha(CVObjectBase* self, double number) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return;
    // Stored without clamping, so 1.5 or -1 stays as given.
    instance->i_imagealpha = NarrowToFloat(number);
    // Takes no argument, so the store has to come first for it to see the new alpha.
    instance->UpdateSimpleDrawFlag();
}
bool SV_ImageAlpha(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_ImageAlpha>(self, value); }

bool GV_ImageBlend(CVObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = Instance_From(self);
    return instance == nullptr ? BuiltinVariable_SetUndefined(out)
                               : BuiltinVariable_SetReal(out, instance->i_imageblend);
}
// As an unsigned 32-bit colour: negative numbers wrap.
bool SV_ImageBlend(CVObjectBase* self, int32_t, RValue* value) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return true;
    const double blend = BuiltinVariable_Number(value);
    // Two conversions because the sign decides the range. -1 goes through int32 and becomes
    // 0xFFFFFFFF (4294967295); a positive 4294967295 would not fit int32, so it goes through int64
    // and keeps its low 32 bits. 4294967296 therefore becomes 0.
    instance->i_imageblend = blend < 0.0 ? static_cast<uint32_t>(TruncateToInt32(blend))
                                         : static_cast<uint32_t>(TruncateToInt64(blend));
    // As with alpha, runs after the store so that it sees the new colour.
    instance->UpdateSimpleDrawFlag();
    return true;
}

bool GV_ImageSpeed(CVObjectBase* self, int32_t, RValue* out) { return GetFloat<&CInstance::ImageSpeed>(self, out); }
// Stores any number, negative included, without touching the image index.
void SN_ImageSpeed(CVObjectBase* self, double number) { StoreNumber<&CInstance::ImageSpeed>(self, number); }
bool SV_ImageSpeed(CVObjectBase* self, int32_t, RValue* value) { return SetNumber<SN_ImageSpeed>(self, value); }

bool GV_MaskIndex(CVObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = Instance_From(self);
    return instance == nullptr ? BuiltinVariable_SetUndefined(out)
                               : BuiltinVariable_SetReal(out, instance->i_maskindex);
}
// Rounds to an index through float and leaves the change to SetMaskIndex; i_maskindex is not
// written here.
bool SV_MaskIndex(CVObjectBase* self, int32_t, RValue* value) {
    if (CInstance* instance = Instance_From(self))
        instance->SetMaskIndex(BuiltinVariable_RoundThroughFloat(BuiltinVariable_Number(value)));
    return true;
}
