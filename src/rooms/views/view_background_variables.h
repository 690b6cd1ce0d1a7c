#pragma once

#include <cstdint>

#include "script/builtins/builtin_variables.h"
#include "script/values/value.h"

// The accessors of the view and legacy background variables (forms of script/builtins/builtin_variables.h):
// the eight views and background slots of the current room, addressed by the variable's index
// (anything outside 0..7 addresses slot 0), and the room's background colour. Without a current
// room the getters read -1 (the background sizes and view_camera 0) and the setters store nothing.

KESTLE_BUILTIN_VARIABLE(BackgroundColor)
KESTLE_BUILTIN_VARIABLE(BackgroundShowColor)
KESTLE_BUILTIN_VARIABLE(BackgroundVisible)
KESTLE_BUILTIN_VARIABLE(BackgroundForeground)
KESTLE_BUILTIN_VARIABLE(BackgroundIndex)
KESTLE_BUILTIN_VARIABLE(BackgroundX)
KESTLE_BUILTIN_VARIABLE(BackgroundY)
KESTLE_BUILTIN_READ_ONLY(BackgroundWidth)
KESTLE_BUILTIN_READ_ONLY(BackgroundHeight)
KESTLE_BUILTIN_VARIABLE(BackgroundHTiled)
KESTLE_BUILTIN_VARIABLE(BackgroundVTiled)
KESTLE_BUILTIN_VARIABLE(BackgroundXScale)
KESTLE_BUILTIN_VARIABLE(BackgroundYScale)
KESTLE_BUILTIN_VARIABLE(BackgroundHSpeed)
KESTLE_BUILTIN_VARIABLE(BackgroundVSpeed)
KESTLE_BUILTIN_VARIABLE(BackgroundBlend)
KESTLE_BUILTIN_VARIABLE(BackgroundAlpha)

KESTLE_BUILTIN_VARIABLE(ViewEnabled)
KESTLE_BUILTIN_VARIABLE(ViewVisible)
KESTLE_BUILTIN_VARIABLE(ViewXView)
KESTLE_BUILTIN_VARIABLE(ViewYView)
KESTLE_BUILTIN_VARIABLE(ViewWView)
KESTLE_BUILTIN_VARIABLE(ViewHView)
KESTLE_BUILTIN_VARIABLE(ViewXPort)
KESTLE_BUILTIN_VARIABLE(ViewYPort)
KESTLE_BUILTIN_VARIABLE(ViewWPort)
KESTLE_BUILTIN_VARIABLE(ViewHPort)
KESTLE_BUILTIN_VARIABLE(ViewAngle)
KESTLE_BUILTIN_VARIABLE(ViewHBorder)
KESTLE_BUILTIN_VARIABLE(ViewVBorder)
KESTLE_BUILTIN_VARIABLE(ViewHSpeed)
KESTLE_BUILTIN_VARIABLE(ViewVSpeed)
KESTLE_BUILTIN_VARIABLE(ViewObject)
KESTLE_BUILTIN_VARIABLE(ViewSurfaceId)
KESTLE_BUILTIN_VARIABLE(ViewCamera)
