// The instance variables of alarms, the path and timeline state, the layer and the sequence.
#include "objects/instances/instance_variables.h"

#include "objects/instances/instance.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/builtins/builtin_variable_rules.h"

namespace {

// A field of the path and timeline state, or what an instance without that state reads.
template <typename T>
bool GetPathField(CVObjectBase* self, RValue* out, T InstancePathState::*field, double without) {
    // The caller picks the field with a member pointer, so one template serves integer and float
    // fields alike. A self that is not an instance reads undefined, which differs from an instance
    // that has no path state: that one reads the `without` number.
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return BuiltinVariable_SetUndefined(out);
    return BuiltinVariable_SetReal(
        out, instance->m_path != nullptr ? static_cast<double>(instance->m_path->*field) : without);
}

// These bits live on the instance itself, so they read 0 or 1 even when it has no path state.
bool GetFlag(CVObjectBase* self, uint32_t flag, RValue* out) {
    CInstance* instance = Instance_From(self);
    return instance == nullptr
               ? BuiltinVariable_SetUndefined(out)
               : BuiltinVariable_SetReal(out, (instance->m_instanceFlags & flag) != 0 ? 1.0 : 0.0);
}

// Timeline flags take the positive rule: only a rounded 1 or more turns them on.
void SetPositiveFlag(CVObjectBase* self, uint32_t flag, RValue* value) {
    // A self that is not an instance is ignored here, and the calling setters still return true.
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return;
    if (BuiltinVariable_Positive(BuiltinVariable_Number(value)))
        instance->m_instanceFlags |= flag;
    else
        instance->m_instanceFlags &= ~flag;
}

} // namespace

// Alarms ----------------------------------------------------------------------------------------

bool GV_Alarm(CVObjectBase* self, int32_t arrayIndex, RValue* out) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return BuiltinVariable_SetUndefined(out);
    // Reader and writer bring the index into range with the same call and the same count, so a
    // given script index reaches the same alarm in both.
    return BuiltinVariable_SetReal(
        out, instance->GetAlarm(BuiltinVariable_ClampIndex(arrayIndex, INSTANCE_ALARM_COUNT)));
}
bool SV_Alarm(CVObjectBase* self, int32_t arrayIndex, RValue* value) {
    if (CInstance* instance = Instance_From(self))
        instance->SetAlarm(BuiltinVariable_ClampIndex(arrayIndex, INSTANCE_ALARM_COUNT),
                           TruncateToInt32(BuiltinVariable_Number(value)));
    // True even when self is not an instance: the write is dropped rather than reported as failed.
    // The other setters here do the same.
    return true;
}

// Path ------------------------------------------------------------------------------------------

bool GV_PathIndex(CVObjectBase* self, int32_t, RValue* out) {
    // Without path state this gives -1, the index StartPath stores when it refuses a path, so a
    // script sees one value for not following any.
    return GetPathField(self, out, &InstancePathState::pathIndex, -1.0);
}
bool GV_PathPosition(CVObjectBase* self, int32_t, RValue* out) {
    return GetPathField(self, out, &InstancePathState::pathPosition, 0.0);
}
bool SV_PathPosition(CVObjectBase* self, int32_t, RValue* value) {
    // Goes through the instance's method instead of writing the field, because m_path can be null
    // for an instance that has not used a path. The other path and timeline setters do likewise.
    if (CInstance* instance = Instance_From(self)) instance->SetPathPosition(BuiltinVariable_Float(value));
    return true;
}
bool GV_PathPositionPrevious(CVObjectBase* self, int32_t, RValue* out) {
    // StartPath makes this equal to the starting position, so right after a start the two read the
    // same.
    return GetPathField(self, out, &InstancePathState::pathPositionPrevious, 0.0);
}
bool SV_PathPositionPrevious(CVObjectBase* self, int32_t, RValue* value) {
    if (CInstance* instance = Instance_From(self))
        instance->SetPathPositionPrevious(BuiltinVariable_Float(value));
    return true;
}
bool GV_PathSpeed(CVObjectBase* self, int32_t, RValue* out) {
    // The sign can change without a script write: the reverse end action stores the speed negated
    // at the far end, so 4 reads back as -4.
    return GetPathField(self, out, &InstancePathState::pathSpeed, 0.0);
}
bool SV_PathSpeed(CVObjectBase* self, int32_t, RValue* value) {
    if (CInstance* instance = Instance_From(self)) instance->SetPathSpeed(BuiltinVariable_Float(value));
    return true;
}
bool GV_PathScale(CVObjectBase* self, int32_t, RValue* out) {
    // Reads 0 without path state, whereas a path begun by F_PathStart has scale 1.
    return GetPathField(self, out, &InstancePathState::pathScale, 0.0);
}
bool SV_PathScale(CVObjectBase* self, int32_t, RValue* value) {
    // The scale acts twice in AdvancePath: it multiplies the distance from the path's first point
    // and divides the step. At scale 2 the path is twice as large and the position moves half as
    // far per step, so the pace on screen stays the same.
    if (CInstance* instance = Instance_From(self)) instance->SetPathScale(BuiltinVariable_Float(value));
    return true;
}
bool GV_PathOrientation(CVObjectBase* self, int32_t, RValue* out) {
    return GetPathField(self, out, &InstancePathState::pathOrientation, 0.0);
}
bool SV_PathOrientation(CVObjectBase* self, int32_t, RValue* value) {
    // In degrees, turning the path about its first point. AdvancePath reads it afresh on each
    // step, so a change during a walk moves the instance onto the turned path at its next step.
    if (CInstance* instance = Instance_From(self)) instance->SetPathOrientation(BuiltinVariable_Float(value));
    return true;
}
bool GV_PathEndAction(CVObjectBase* self, int32_t, RValue* out) {
    // The 0 read without path state is also the number of the stop action.
    return GetPathField(self, out, &InstancePathState::pathEndAction, 0.0);
}
bool SV_PathEndAction(CVObjectBase* self, int32_t, RValue* value) {
    // Rounded to an integer because AdvancePath switches on it. Numbers outside 0 to 3 are not
    // refused here; they take its default branch, which ends the path.
    if (CInstance* instance = Instance_From(self))
        instance->SetPathEndAction(BuiltinVariable_RoundThroughFloat(BuiltinVariable_Number(value)));
    return true;
}

// Timeline --------------------------------------------------------------------------------------

bool GV_TimelineIndex(CVObjectBase* self, int32_t, RValue* out) {
    // The timeline fields share the structure that holds the path fields, so an instance without
    // it reads -1 here.
    return GetPathField(self, out, &InstancePathState::timelineIndex, -1.0);
}
// The positions stay where they are.
bool SV_TimelineIndex(CVObjectBase* self, int32_t, RValue* value) {
    if (CInstance* instance = Instance_From(self))
        instance->SetTimelineIndex(BuiltinVariable_RoundThroughFloat(BuiltinVariable_Number(value)));
    return true;
}
bool GV_TimelinePosition(CVObjectBase* self, int32_t, RValue* out) {
    // Without the state, timeline position and speed read -1, not the 0 that the path's position
    // and speed give.
    return GetPathField(self, out, &InstancePathState::timelinePosition, -1.0);
}
bool SV_TimelinePosition(CVObjectBase* self, int32_t, RValue* value) {
    if (CInstance* instance = Instance_From(self))
        instance->SetTimelinePosition(BuiltinVariable_Float(value));
    return true;
}
bool GV_TimelineSpeed(CVObjectBase* self, int32_t, RValue* out) {
    return GetPathField(self, out, &InstancePathState::timelineSpeed, -1.0);
}
bool SV_TimelineSpeed(CVObjectBase* self, int32_t, RValue* value) {
    if (CInstance* instance = Instance_From(self)) instance->SetTimelineSpeed(BuiltinVariable_Float(value));
    return true;
}
bool GV_TimelineRunning(CVObjectBase* self, int32_t, RValue* out) {
    return GetFlag(self, INSTANCE_TIMELINE_RUNNING, out);
}
bool SV_TimelineRunning(CVObjectBase* self, int32_t, RValue* value) {
    // Changes one bit and nothing else: timeline index, position and speed keep their values, so
    // switching it off and on again leaves them as they were.
    SetPositiveFlag(self, INSTANCE_TIMELINE_RUNNING, value);
    return true;
}
bool GV_TimelineLoop(CVObjectBase* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_TIMELINE_LOOPING, out); }
bool SV_TimelineLoop(CVObjectBase* self, int32_t, RValue* value) {
    SetPositiveFlag(self, INSTANCE_TIMELINE_LOOPING, value);
    return true;
}

// Layer and sequence ----------------------------------------------------------------------------

// Layers the engine made for a depth are not the game's own: the instance reads as on none.
bool GV_Layer(CVObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return BuiltinVariable_SetUndefined(out);
    // The flag is tested first because m_layerId alone proves nothing: SV_Layer keeps an id even
    // when the room has no such layer.
    if ((instance->m_instanceFlags & INSTANCE_ON_LAYER) == 0 || Room_Current() == nullptr)
        return BuiltinVariable_SetReal(out, -1.0);
    const CLayer* layer = Layer_FindById(Room_Current(), instance->m_layerId);
    // A lookup that finds nothing and a layer made by the engine both read -1, so a script cannot
    // tell these cases from being on no layer.
    return BuiltinVariable_SetReal(out, layer != nullptr && layer->m_dynamic == 0 ? layer->m_id : -1);
}

// Off its layer, then onto the layer of that id when the room has one; otherwise the instance
// keeps the id and stays off every layer.
bool SV_Layer(CVObjectBase* self, int32_t, RValue* value) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return true;
    // The fraction is cut off, not rounded as for the path end action: 2.9 asks for layer 2.
    const int32_t layerId = TruncateToInt32(BuiltinVariable_Number(value));
    // Runs while m_layerId still holds the old layer's id; the next line overwrites it.
    if (Room_Current() != nullptr) Room_Current()->RemoveInstanceFromLayer(instance);
    instance->m_layerId = layerId;
    // With no room the id is simply remembered, and GV_Layer reads -1 until there is a room and
    // the instance is on a layer.
    if (Room_Current() == nullptr) return true;
    if (CLayer* layer = Layer_FindById(Room_Current(), layerId)) Layer_AddInstance(Room_Current(), layer, instance);
    return true;
}

bool GV_InSequence(CVObjectBase* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_IN_SEQUENCE, out); }

bool GV_SequenceInstance(CVObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = Instance_From(self);
    // No sequence gives undefined rather than -1, because the value is otherwise an object and not
    // a number. A self that is not an instance gets the same answer.
    if (instance == nullptr || instance->m_sequenceInstance == nullptr)
        return BuiltinVariable_SetUndefined(out);
    RValue_SetObject(out, instance->m_sequenceInstance);
    return true;
}
