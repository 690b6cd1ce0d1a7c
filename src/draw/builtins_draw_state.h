#pragma once

#include "script/builtins/builtin_functions.h"

// The draw state built-ins over the draw colour and alpha (src/graphics/draw_colour.h): the colour
// and alpha setters and getters, the corner-id switch of textured quads and the alternate-sync
// switch, which does nothing here. The graphics registrar registers them in their places.
BuiltinRoutine F_DrawSetAlpha;
BuiltinRoutine F_DrawGetAlpha;
BuiltinRoutine F_DrawSetColour;
BuiltinRoutine F_DrawGetColour;
BuiltinRoutine F_ShaderEnableCornerId;
BuiltinRoutine F_DisplaySetWindowsAlternateSync;
// Whether the frame loop draws the room at all.
BuiltinRoutine F_DrawEnableDrawevent;
