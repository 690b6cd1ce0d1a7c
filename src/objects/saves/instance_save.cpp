/*
 * Writes one instance as a run of typed values and reads it back in exactly that order, so the two
 * methods must change together, and with them GAME_SAVE_VERSION, by which a load tells layouts
 * apart. Reading goes from identity to object to saved state: the object's own values are applied
 * first, then overwritten by the stored ones, and the instance's variables come last. Failures are
 * gathered in the reader, whose state decides the result.
 */
#include <algorithm>
#include <iterator>

#include "objects/instances/instance.h"
#include "objects/instances/instance_alarms.h"
#include "objects/object_type.h"
#include "objects/saves/save_record.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"
#include "script/values/ref_array.h"

namespace {

// Where this process holds the instance: never taken from a file.
constexpr uint32_t kPlaceFlags =
    INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE | INSTANCE_IN_INACTIVE_LIST | INSTANCE_OBJECT_CHANGE_PENDING;

// The smallest variable entry: its id and a value's kind word.
constexpr int32_t kVariableEntryBytes = 8;

// A user variable, or a global built-in's id: that name on an instance is one of its own variables
// (`self.score`). An instance built-in's id never names a member.
bool NamesAMember(int32_t variable) {
    // The built-in range excludes its upper end: if the global ids began at 100 and the count were
    // 150, 149 would pass as a built-in and 150 would not.
    return variable >= VARIABLE_USER_BASE ||
           (variable >= BuiltinVariable_FirstGlobalId && variable < BuiltinVariable_GetCount());
}

} // namespace

void CInstance::Serialise(SaveWriter& out) {
    out.S32(i_id);
    // The whole word is written, place flags included; it is the reading side that drops those.
    out.U32(m_instanceFlags);
    out.S32(i_objindex);
    out.S32(i_spriteindex);
    for (float v : {ImageIndex(), ImageSpeed(), i_imagescalex, i_imagescaley, i_imageangle, i_imagealpha}) out.F32(v);
    out.U32(i_imageblend);
    out.S32(i_maskindex);
    out.F32(i_depth);
    for (float v : {i_x, i_y, i_xstart, i_ystart, XPrevious(), YPrevious(), i_direction, i_speed, i_friction,
                    i_gravitydir, i_gravity, i_hspeed, i_vspeed})
        out.F32(v);
    // The box: left, right, top, bottom.
    for (float v : {i_bbox[0], i_bbox[2], i_bbox[1], i_bbox[3]}) out.F32(v);
    out.S32((m_instanceFlags & INSTANCE_PERSISTENT) != 0 ? 1 : 0);
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) out.S32(GetAlarm(alarm));
    // Without path state a single 0 stands here; otherwise a 1 and thirteen values follow. The
    // timeline's previous position goes before its current one, the reverse of the path's order.
    out.S32(m_path != nullptr ? 1 : 0);
    if (m_path != nullptr) {
        const InstancePathState& p = *m_path;
        out.S32(p.pathIndex);
        out.F32(p.pathPosition);
        out.F32(p.pathPositionPrevious);
        out.F32(p.pathSpeed);
        out.F32(p.pathScale);
        out.F32(p.pathOrientation);
        out.S32(p.pathEndAction);
        out.F32(p.pathXOffset);
        out.F32(p.pathYOffset);
        out.S32(p.timelineIndex);
        out.F32(p.timelinePositionPrevious);
        out.F32(p.timelinePosition);
        out.F32(p.timelineSpeed);
    }
    out.S32(m_layerId);
    if (m_propertyMap == nullptr) {
        out.S32(0);
        return;
    }
    out.S32(m_propertyMap->Count());
    for (const auto& entry : *m_propertyMap) {
        out.S32(entry.key);
        // A key below the inline capacity has its value in the inline array, not in the map entry.
        // With a capacity of 16, key 5 is taken from m_inlineValues[5] and key 20 from the entry.
        const bool inline_ = m_inlineValues != nullptr && static_cast<uint32_t>(entry.key) < m_inlineCapacity;
        out.Value(inline_ ? &m_inlineValues[entry.key] : entry.value);
    }
}

// A false result after the first check can leave the instance partly filled, so the caller must
// not put it to use.
bool CInstance::Deserialise(SaveReader& in, bool link) {
    const int32_t id = in.S32();
    const uint32_t flags = in.U32();
    const int32_t objectIndex = in.S32();
    // Tested before the first assignment, so a bad id or an unknown object leaves the instance as
    // it was.
    if (!in.Ok() || id < 0 || Object_Find(objectIndex) == nullptr) {
        in.Fail();
        return false;
    }
    i_id = id;
    // Place flags come from this instance and the rest from the save: a stored collision tree bit
    // would otherwise claim a membership the new instance doesn't have.
    m_instanceFlags = (flags & ~kPlaceFlags) | (m_instanceFlags & kPlaceFlags);
    // Has to precede the reads below, which overwrite what the object sets. An instance saved as
    // deactivated passes false here even when link is true.
    SetObjectIndex(objectIndex, link && (flags & INSTANCE_DEACTIVATED) == 0);
    m_lastFrameCount = -1.0f;
    // Taking the object's state reset visible and solid: they are the instance's own, as the game
    // left them (an opened door stays open, a hidden pickup hidden).
    SetSolid((flags & INSTANCE_SOLID) != 0);
    if ((flags & INSTANCE_VISIBLE) != 0)
        m_instanceFlags |= INSTANCE_VISIBLE;
    else
        m_instanceFlags &= ~INSTANCE_VISIBLE;

    // Stored as they were, over what the object gave.
    i_spriteindex = in.S32();
    for (float* v : {&ImageIndex(), &ImageSpeed(), &i_imagescalex, &i_imagescaley, &i_imageangle, &i_imagealpha})
        *v = in.F32();
    i_imageblend = in.U32();
    i_maskindex = in.S32();
    i_depth = in.F32();
    // These go straight into the fields, so speed, direction and their horizontal and vertical
    // parts each return as saved, none worked out from another.
    for (float* v : {&i_x, &i_y, &i_xstart, &i_ystart, &XPrevious(), &YPrevious(), &i_direction, &i_speed,
                     &i_friction, &i_gravitydir, &i_gravity, &i_hspeed, &i_vspeed})
        *v = in.F32();
    // The stored order differs from the array's: 10, 30, 5, 25 in the save becomes 10, 5, 30, 25
    // in i_bbox.
    for (float* v : {&i_bbox[0], &i_bbox[2], &i_bbox[1], &i_bbox[3]}) *v = in.F32();
    // The flag word already carried this bit; the separate value is applied later and decides.
    if (in.S32() != 0)
        m_instanceFlags |= INSTANCE_PERSISTENT;
    else
        m_instanceFlags &= ~INSTANCE_PERSISTENT;
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) SetAlarm(alarm, in.S32());
    // One read per statement keeps the reads in stored order, which arguments of a single call
    // would not guarantee.
    if (in.S32() != 0) {
        SetPathIndex(in.S32());
        SetPathPosition(in.F32());
        SetPathPositionPrevious(in.F32());
        SetPathSpeed(in.F32());
        SetPathScale(in.F32());
        SetPathOrientation(in.F32());
        SetPathEndAction(in.S32());
        SetPathXOffset(in.F32());
        SetPathYOffset(in.F32());
        SetTimelineIndex(in.S32());
        SetTimelinePositionPrevious(in.F32());
        SetTimelinePosition(in.F32());
        SetTimelineSpeed(in.F32());
    }
    m_layerId = in.S32();

    // An entry takes at least 8 bytes, so 80 remaining bytes could hold no more than 10 variables.
    const int32_t count = in.Count(kVariableEntryBytes);
    for (int32_t i = 0; i < count && in.Ok(); ++i) {
        const int32_t variable = in.S32();
        if (!NamesAMember(variable)) in.Fail();
        RValue value;
        // Leaves before a slot is requested, so a value that can't be read is never assigned.
        if (!in.Value(&value)) break;
        RValue* slot = GetSlot(variable);
        RValue_Assign(slot, &value);
        RValue_SetUndefined(&value);
        // The array was stored through a bare slot, so the collector is told here that this
        // instance now refers to it. It is taken from the slot because the temporary has just been
        // emptied.
        if (RValue_Kind(slot) == KIND_ARRAY && slot->arr != nullptr) GC_WriteBarrier(this, slot->arr);
    }
    return in.Ok();
}
