/*
 * Writes one instance to the debugger as a flat record of untagged fields, so the order of the
 * calls is the format. Most values come straight from the instance; the physics block and the
 * sequence are read through the built-in variables by name. Absent parts are filled with defaults
 * of the same width to keep later fields in place, with the layer field alone depending on the
 * game's format. The record ends with the instance's variable list.
 */
#include "debugger/inspect/debug_instance_record.h"

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "debugger/inspect/debug_values.h"
#include "debugger/link/debug_packets.h"
#include "objects/collision/bounding_box.h"
#include "objects/instances/instance.h"
#include "script/builtins/builtin_variables.h"
#include "script/package/game_header.h"
#include "script/values/ref_array.h"

namespace {

// The physics block: the phy_ variables in the record's order, whole words or floats.
struct PhysicsField {
    const char* name;
    // Chooses how the number is sent: true as a whole 32-bit word, false as a 32-bit float. Either
    // way the field takes four bytes.
    bool word;
};
constexpr PhysicsField kPhysicsFields[] = {
    {"phy_active", true},           {"phy_fixed_rotation", true}, {"phy_angular_velocity", false},
    {"phy_linear_velocity_x", false}, {"phy_linear_velocity_y", false}, {"phy_speed_x", false},
    {"phy_speed_y", false},         {"phy_position_x", false},    {"phy_position_y", false},
    {"phy_rotation", false},        {"phy_bullet", true},         {"phy_com_x", false},
    {"phy_com_y", false},           {"phy_dynamic", true},        {"phy_kinematic", true},
    {"phy_inertia", false},         {"phy_mass", false},          {"phy_sleeping", true},
};
constexpr int32_t kPhysicsBlockBytes = 72;
// 18 fields of four bytes make 72. Adding or removing a field without changing the constant stops
// the build, because the zero-filled block would no longer match the real one.
static_assert(sizeof kPhysicsFields / sizeof kPhysicsFields[0] * 4 == kPhysicsBlockBytes);

// A built-in variable's value on the instance, unset when the engine has no such variable.
RValue ReadBuiltin(CInstance* instance, const char* name) {
    RValue value;
    RValue_InitUnset(&value);
    const int32_t id = BuiltinVariable_Find(name);
    // The name is looked up on each call, and a negative id skips the read. The caller owns the
    // returned value and must release it.
    if (id >= 0) BuiltinVariable_Get(instance, id, ARRAY_INDEX_NONE, &value);
    return value;
}

void WritePhysics(DebugReply& reply, CInstance* instance) {
    if (instance->m_physicsObject == nullptr) {
        // An instance without physics sends 18 zero words, the same length as a filled block.
        for (int32_t i = 0; i < kPhysicsBlockBytes / 4; ++i) reply.U32(0);
        return;
    }
    for (const PhysicsField& field : kPhysicsFields) {
        RValue value = ReadBuiltin(instance, field.name);
        const double number = Debug_NumberOf(&value);
        if (field.word) {
            // Goes through a signed 64-bit integer because converting a negative double directly
            // to unsigned is undefined; -1 arrives as 0xFFFFFFFF.
            reply.U32(static_cast<uint32_t>(static_cast<int64_t>(number)));
        } else {
            reply.F32(static_cast<float>(number));
        }
        RValue_SetUndefined(&value);
    }
}

// Reduces a flag to 0 or 1 whatever its position, so a set flag of 0x10 is sent as 1 and not as
// 16.
uint32_t Bit(uint32_t flags, uint32_t flag) { return (flags & flag) != 0 ? 1u : 0u; }

} // namespace

// Fields can be added, moved or resized only together with the reader, since nothing in the record
// marks where one begins.
void Debug_WriteInstance(DebugReply& reply, CInstance* instance) {
    reply.U32(static_cast<uint32_t>(instance->i_id));
    reply.U32(static_cast<uint32_t>(instance->i_objindex));
    reply.F32(instance->i_x);
    reply.F32(instance->i_y);
    reply.F32(instance->i_direction);
    reply.F32(instance->i_friction);
    reply.F32(instance->i_gravity);
    reply.F32(instance->i_gravitydir);
    reply.F32(instance->i_hspeed);
    reply.F32(instance->i_vspeed);
    reply.F32(instance->i_speed);
    reply.F32(instance->XPrevious());
    reply.F32(instance->YPrevious());
    reply.U32(static_cast<uint32_t>(instance->i_spriteindex));
    reply.F32(instance->i_imagealpha);
    reply.F32(instance->i_imageangle);
    reply.U32(instance->i_imageblend);
    reply.F32(instance->GetImageIndex());
    // The fraction is cut off toward zero before sending, so 3.9 would go out as 3.
    reply.U32(static_cast<uint32_t>(static_cast<int32_t>(instance->GetImageNumber())));
    reply.F32(instance->ImageSpeed());
    reply.F32(instance->i_imagescalex);
    reply.F32(instance->i_imagescaley);
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm)
        reply.U32(static_cast<uint32_t>(instance->GetAlarm(alarm)));

    // The path state is optional and also holds the timeline's index, speed and position, so it is
    // tested again further down. Without it the path index goes out as -1 and the other path
    // fields as 0.
    const InstancePathState* path = instance->m_path;
    reply.U32(static_cast<uint32_t>(path != nullptr ? path->pathIndex : -1));
    reply.F32(path != nullptr ? path->pathPosition : 0.0f);
    reply.F32(path != nullptr ? path->pathPositionPrevious : 0.0f);
    reply.U32(static_cast<uint32_t>(path != nullptr ? path->pathEndAction : 0));
    reply.F32(path != nullptr ? path->pathScale : 0.0f);
    reply.F32(path != nullptr ? path->pathSpeed : 0.0f);
    reply.F32(path != nullptr ? path->pathOrientation : 0.0f);

    // One copy of the flags serves every bit below, including the timeline and layer tests near
    // the end.
    const uint32_t flags = instance->m_instanceFlags;
    reply.F32(instance->i_xstart);
    reply.F32(instance->i_ystart);
    reply.U32(Bit(flags, INSTANCE_PERSISTENT));
    reply.F32(instance->i_depth);
    reply.U32(Bit(flags, INSTANCE_VISIBLE));
    reply.S32(instance->i_maskindex);
    reply.U32(Bit(flags, INSTANCE_SOLID));

    // Must come before the four reads below, which take the stored box; without it they could show
    // where the instance was before it last changed.
    Instance_UpdateBoundingBox(instance);
    // The box is not sent in storage order: elements 1 and 3 go first, then 0 and 2.
    reply.F32(instance->i_bbox[1]);
    reply.F32(instance->i_bbox[3]);
    reply.F32(instance->i_bbox[0]);
    reply.F32(instance->i_bbox[2]);

    const CSprite* sprite = Sprite_Data(instance->i_spriteindex);
    const float xscale = instance->i_imagescalex;
    const float yscale = instance->i_imagescaley;
    // Size and origin are scaled by the instance and keep the scale's sign: a width of 32 at scale
    // -2 is sent as -64. Without a sprite all four are 0.
    reply.F32(sprite != nullptr ? static_cast<float>(sprite->m_width) * xscale : 0.0f);
    reply.F32(sprite != nullptr ? static_cast<float>(sprite->m_height) * yscale : 0.0f);
    reply.F32(sprite != nullptr ? static_cast<float>(sprite->m_originX) * xscale : 0.0f);
    reply.F32(sprite != nullptr ? static_cast<float>(sprite->m_originY) * yscale : 0.0f);

    WritePhysics(reply, instance);

    reply.U32(static_cast<uint32_t>(path != nullptr ? path->timelineIndex : -1));
    // The running and looping bits come from the instance's flags, so they are sent as they stand
    // even when there is no path state and the other timeline fields are -1.
    reply.U32(Bit(flags, INSTANCE_TIMELINE_RUNNING));
    reply.F32(path != nullptr ? path->timelineSpeed : -1.0f);
    reply.F32(path != nullptr ? path->timelinePosition : -1.0f);
    reply.U32(Bit(flags, INSTANCE_TIMELINE_LOOPING));
    // The one field whose presence varies: an older format leaves it out entirely, while a newer
    // one sends -1 for an instance that is not on a layer.
    if (g_GameHeader.newerFormat)
        reply.F32((flags & INSTANCE_ON_LAYER) != 0 ? static_cast<float>(instance->m_layerId) : -1.0f);

    // Read by name like the physics fields, then written as a full value and released, since the
    // read gives this function its own reference.
    RValue sequence = ReadBuiltin(instance, "sequence_instance");
    Debug_WriteValue(reply, &sequence);
    RValue_SetUndefined(&sequence);

    Debug_WriteVariableList(reply, instance);
}
