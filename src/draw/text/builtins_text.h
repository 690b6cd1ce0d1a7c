#pragma once

#include "script/builtins/builtin_functions.h"

// The text state built-ins (the font and the alignments), the drawing ones, whose text may be any
// value (drawn as its display text), and the measuring ones, which measure a copy of their text
// with the current font. The graphics registrar registers them in their places.
BuiltinRoutine F_DrawSetFont;
BuiltinRoutine F_DrawGetFont;
BuiltinRoutine F_DrawSetHalign;
BuiltinRoutine F_DrawGetHalign;
BuiltinRoutine F_DrawSetValign;
BuiltinRoutine F_DrawGetValign;
BuiltinRoutine F_DrawText;
BuiltinRoutine F_DrawTextExt;
BuiltinRoutine F_DrawTextColour;
BuiltinRoutine F_DrawTextExtColour;
BuiltinRoutine F_DrawTextTransformed;
BuiltinRoutine F_DrawTextExtTransformed;
BuiltinRoutine F_DrawTextTransformedColour;
BuiltinRoutine F_DrawTextExtTransformedColour;
BuiltinRoutine F_StringWidth;
BuiltinRoutine F_StringHeight;
BuiltinRoutine F_StringWidthExt;
BuiltinRoutine F_StringHeightExt;
