#pragma once

#include <cstdint>

#include "script/builtins/builtin_variables.h"
#include "script/values/value.h"

// The accessors of the instance built-in variables that read and write the instance that is self
// (forms of script/builtins/builtin_variables.h): position and motion, identity and flags, depth, the
// bounding box, sprite, image and mask, alarms, path, timeline, layer and sequence. The physics
// names and the engine values registered among them live with their owners; the registrar that
// lists them all in their fixed order stands at the top (game/registrars/builtin_variable_registrars.cpp).
// Each accessor leaves anything that is not an instance alone: a getter gives undefined.

KESTLE_BUILTIN_VARIABLE(X)
KESTLE_BUILTIN_VARIABLE(Y)
KESTLE_BUILTIN_VARIABLE(XPrevious)
KESTLE_BUILTIN_VARIABLE(YPrevious)
KESTLE_BUILTIN_VARIABLE(XStart)
KESTLE_BUILTIN_VARIABLE(YStart)
KESTLE_BUILTIN_VARIABLE(HSpeed)
KESTLE_BUILTIN_VARIABLE(VSpeed)
KESTLE_BUILTIN_VARIABLE(Direction)
KESTLE_BUILTIN_VARIABLE(Speed)
KESTLE_BUILTIN_VARIABLE(Friction)
KESTLE_BUILTIN_VARIABLE(Gravity)
KESTLE_BUILTIN_VARIABLE(GravityDirection)
KESTLE_BUILTIN_READ_ONLY(InCollisionTree)
KESTLE_BUILTIN_READ_ONLY(ObjectIndex)
KESTLE_BUILTIN_READ_ONLY(Id)
KESTLE_BUILTIN_VARIABLE(Alarm)
KESTLE_BUILTIN_VARIABLE(Solid)
KESTLE_BUILTIN_VARIABLE(Visible)
KESTLE_BUILTIN_READ_ONLY(Managed)
KESTLE_BUILTIN_VARIABLE(Persistent)
KESTLE_BUILTIN_VARIABLE(Depth)
KESTLE_BUILTIN_READ_ONLY(BBoxLeft)
KESTLE_BUILTIN_READ_ONLY(BBoxRight)
KESTLE_BUILTIN_READ_ONLY(BBoxTop)
KESTLE_BUILTIN_READ_ONLY(BBoxBottom)
KESTLE_BUILTIN_VARIABLE(SpriteIndex)
KESTLE_BUILTIN_VARIABLE(ImageIndex)
KESTLE_BUILTIN_VARIABLE(ImageSingle)
KESTLE_BUILTIN_READ_ONLY(ImageNumber)
KESTLE_BUILTIN_READ_ONLY(SpriteWidth)
KESTLE_BUILTIN_READ_ONLY(SpriteHeight)
KESTLE_BUILTIN_READ_ONLY(SpriteXOffset)
KESTLE_BUILTIN_READ_ONLY(SpriteYOffset)
KESTLE_BUILTIN_VARIABLE(ImageXScale)
KESTLE_BUILTIN_VARIABLE(ImageYScale)
KESTLE_BUILTIN_VARIABLE(ImageAngle)
KESTLE_BUILTIN_VARIABLE(ImageAlpha)
KESTLE_BUILTIN_VARIABLE(ImageBlend)
KESTLE_BUILTIN_VARIABLE(ImageSpeed)
KESTLE_BUILTIN_VARIABLE(MaskIndex)
KESTLE_BUILTIN_READ_ONLY(PathIndex)
KESTLE_BUILTIN_VARIABLE(PathPosition)
KESTLE_BUILTIN_VARIABLE(PathPositionPrevious)
KESTLE_BUILTIN_VARIABLE(PathSpeed)
KESTLE_BUILTIN_VARIABLE(PathScale)
KESTLE_BUILTIN_VARIABLE(PathOrientation)
KESTLE_BUILTIN_VARIABLE(PathEndAction)
KESTLE_BUILTIN_VARIABLE(TimelineIndex)
KESTLE_BUILTIN_VARIABLE(TimelinePosition)
KESTLE_BUILTIN_VARIABLE(TimelineSpeed)
KESTLE_BUILTIN_VARIABLE(TimelineRunning)
KESTLE_BUILTIN_VARIABLE(TimelineLoop)
KESTLE_BUILTIN_VARIABLE(Layer)
KESTLE_BUILTIN_READ_ONLY(InSequence)
KESTLE_BUILTIN_READ_ONLY(SequenceInstance)
