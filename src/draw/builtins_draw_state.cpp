/*
 * Lets scripts read and set drawing state through thin routines that convert arguments and pass
 * them on; the state itself lives in the graphics and window modules.
 */
#include "draw/builtins_draw_state.h"

#include "graphics/draw_colour.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "system/window/room_draw_values.h"

BUILTIN(F_DrawSetAlpha, 1) { Draw_SetAlpha(ArgGetFloat(args, 0)); }
BUILTIN(F_DrawGetAlpha, 0) { RValue_SetReal(result, Draw_GetAlpha()); }
BUILTIN(F_DrawSetColour, 1) { Draw_SetColour(static_cast<uint32_t>(ArgGetInt32(args, 0))); }
// Scripts see the colour without the alpha byte.
BUILTIN(F_DrawGetColour, 0) { RValue_SetReal(result, Draw_GetColour() & 0xFFFFFFu); }
BUILTIN(F_ShaderEnableCornerId, 1) { Draw_SetCornerIds(ArgGetBool(args, 0)); }
// Answers 0 whatever the argument is.
BUILTIN(F_DisplaySetWindowsAlternateSync, 1) { RValue_SetReal(result, 0); }

// Changes only a flag in the shared room draw values.
BUILTIN(F_DrawEnableDrawevent, 1) { RoomDraw_Values().drawingEnabled = ArgGetBool(args, 0); }
