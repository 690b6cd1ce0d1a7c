#pragma once

#include <cstdint>

#include "script/values/value.h"

class CVObjectBase;

// The accessors of the instance built-in variables that read and write the instance that is self
// (forms of script/builtins/builtin_variables.h): position and motion, identity and flags, depth, the
// bounding box, sprite, image and mask, alarms, path, timeline, layer and sequence. The physics
// names and the engine values registered among them live with their owners; the registrar that
// lists them all in their fixed order stands at the top (game/registrars/builtin_variable_registrars.cpp).
// Each accessor leaves anything that is not an instance alone: a getter gives undefined.

#define KESTLE_INSTANCE_VARIABLE(name)                                                                                 \
    bool GV_##name(CVObjectBase* self, int32_t arrayIndex, RValue* out);                                              \
    bool SV_##name(CVObjectBase* self, int32_t arrayIndex, RValue* value);
#define KESTLE_INSTANCE_READ_ONLY(name) bool GV_##name(CVObjectBase* self, int32_t arrayIndex, RValue* out);

KESTLE_INSTANCE_VARIABLE(X)
KESTLE_INSTANCE_VARIABLE(Y)
KESTLE_INSTANCE_VARIABLE(XPrevious)
KESTLE_INSTANCE_VARIABLE(YPrevious)
KESTLE_INSTANCE_VARIABLE(XStart)
KESTLE_INSTANCE_VARIABLE(YStart)
KESTLE_INSTANCE_VARIABLE(HSpeed)
KESTLE_INSTANCE_VARIABLE(VSpeed)
KESTLE_INSTANCE_VARIABLE(Direction)
KESTLE_INSTANCE_VARIABLE(Speed)
KESTLE_INSTANCE_VARIABLE(Friction)
KESTLE_INSTANCE_VARIABLE(Gravity)
KESTLE_INSTANCE_VARIABLE(GravityDirection)
KESTLE_INSTANCE_READ_ONLY(InCollisionTree)
KESTLE_INSTANCE_READ_ONLY(ObjectIndex)
KESTLE_INSTANCE_READ_ONLY(Id)
KESTLE_INSTANCE_VARIABLE(Alarm)
KESTLE_INSTANCE_VARIABLE(Solid)
KESTLE_INSTANCE_VARIABLE(Visible)
KESTLE_INSTANCE_READ_ONLY(Managed)
KESTLE_INSTANCE_VARIABLE(Persistent)
KESTLE_INSTANCE_VARIABLE(Depth)
KESTLE_INSTANCE_READ_ONLY(BBoxLeft)
KESTLE_INSTANCE_READ_ONLY(BBoxRight)
KESTLE_INSTANCE_READ_ONLY(BBoxTop)
KESTLE_INSTANCE_READ_ONLY(BBoxBottom)
KESTLE_INSTANCE_VARIABLE(SpriteIndex)
KESTLE_INSTANCE_VARIABLE(ImageIndex)
KESTLE_INSTANCE_VARIABLE(ImageSingle)
KESTLE_INSTANCE_READ_ONLY(ImageNumber)
KESTLE_INSTANCE_READ_ONLY(SpriteWidth)
KESTLE_INSTANCE_READ_ONLY(SpriteHeight)
KESTLE_INSTANCE_READ_ONLY(SpriteXOffset)
KESTLE_INSTANCE_READ_ONLY(SpriteYOffset)
KESTLE_INSTANCE_VARIABLE(ImageXScale)
KESTLE_INSTANCE_VARIABLE(ImageYScale)
KESTLE_INSTANCE_VARIABLE(ImageAngle)
KESTLE_INSTANCE_VARIABLE(ImageAlpha)
KESTLE_INSTANCE_VARIABLE(ImageBlend)
KESTLE_INSTANCE_VARIABLE(ImageSpeed)
KESTLE_INSTANCE_VARIABLE(MaskIndex)
KESTLE_INSTANCE_READ_ONLY(PathIndex)
KESTLE_INSTANCE_VARIABLE(PathPosition)
KESTLE_INSTANCE_VARIABLE(PathPositionPrevious)
KESTLE_INSTANCE_VARIABLE(PathSpeed)
KESTLE_INSTANCE_VARIABLE(PathScale)
KESTLE_INSTANCE_VARIABLE(PathOrientation)
KESTLE_INSTANCE_VARIABLE(PathEndAction)
KESTLE_INSTANCE_VARIABLE(TimelineIndex)
KESTLE_INSTANCE_VARIABLE(TimelinePosition)
KESTLE_INSTANCE_VARIABLE(TimelineSpeed)
KESTLE_INSTANCE_VARIABLE(TimelineRunning)
KESTLE_INSTANCE_VARIABLE(TimelineLoop)
KESTLE_INSTANCE_VARIABLE(Layer)
KESTLE_INSTANCE_READ_ONLY(InSequence)
KESTLE_INSTANCE_READ_ONLY(SequenceInstance)

#undef KESTLE_INSTANCE_VARIABLE
#undef KESTLE_INSTANCE_READ_ONLY
