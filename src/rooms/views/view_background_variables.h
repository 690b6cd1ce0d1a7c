#pragma once

#include <cstdint>

#include "script/values/value.h"

class CVObjectBase;

// The accessors of the view and legacy background variables (forms of script/builtins/builtin_variables.h):
// the eight views and background slots of the current room, addressed by the variable's index
// (anything outside 0..7 addresses slot 0), and the room's background colour. Without a current
// room the getters read -1 (the background sizes and view_camera 0) and the setters store nothing.

#define KESTLE_ROOM_VARIABLE(name)                                                                                     \
    bool GV_##name(CVObjectBase* self, int32_t arrayIndex, RValue* out);                                              \
    bool SV_##name(CVObjectBase* self, int32_t arrayIndex, RValue* value);
#define KESTLE_ROOM_READ_ONLY(name) bool GV_##name(CVObjectBase* self, int32_t arrayIndex, RValue* out);

KESTLE_ROOM_VARIABLE(BackgroundColor)
KESTLE_ROOM_VARIABLE(BackgroundShowColor)
KESTLE_ROOM_VARIABLE(BackgroundVisible)
KESTLE_ROOM_VARIABLE(BackgroundForeground)
KESTLE_ROOM_VARIABLE(BackgroundIndex)
KESTLE_ROOM_VARIABLE(BackgroundX)
KESTLE_ROOM_VARIABLE(BackgroundY)
KESTLE_ROOM_READ_ONLY(BackgroundWidth)
KESTLE_ROOM_READ_ONLY(BackgroundHeight)
KESTLE_ROOM_VARIABLE(BackgroundHTiled)
KESTLE_ROOM_VARIABLE(BackgroundVTiled)
KESTLE_ROOM_VARIABLE(BackgroundXScale)
KESTLE_ROOM_VARIABLE(BackgroundYScale)
KESTLE_ROOM_VARIABLE(BackgroundHSpeed)
KESTLE_ROOM_VARIABLE(BackgroundVSpeed)
KESTLE_ROOM_VARIABLE(BackgroundBlend)
KESTLE_ROOM_VARIABLE(BackgroundAlpha)

KESTLE_ROOM_VARIABLE(ViewEnabled)
KESTLE_ROOM_VARIABLE(ViewVisible)
KESTLE_ROOM_VARIABLE(ViewXView)
KESTLE_ROOM_VARIABLE(ViewYView)
KESTLE_ROOM_VARIABLE(ViewWView)
KESTLE_ROOM_VARIABLE(ViewHView)
KESTLE_ROOM_VARIABLE(ViewXPort)
KESTLE_ROOM_VARIABLE(ViewYPort)
KESTLE_ROOM_VARIABLE(ViewWPort)
KESTLE_ROOM_VARIABLE(ViewHPort)
KESTLE_ROOM_VARIABLE(ViewAngle)
KESTLE_ROOM_VARIABLE(ViewHBorder)
KESTLE_ROOM_VARIABLE(ViewVBorder)
KESTLE_ROOM_VARIABLE(ViewHSpeed)
KESTLE_ROOM_VARIABLE(ViewVSpeed)
KESTLE_ROOM_VARIABLE(ViewObject)
KESTLE_ROOM_VARIABLE(ViewSurfaceId)
KESTLE_ROOM_VARIABLE(ViewCamera)

#undef KESTLE_ROOM_VARIABLE
#undef KESTLE_ROOM_READ_ONLY
