#pragma once

#include "script/builtins/builtin_functions.h"

// Colours made from components and merged, registered by the graphics registrar under both
// spellings of "colour".
BuiltinRoutine F_MakeColourRGB;
BuiltinRoutine F_MakeColourHSV;
BuiltinRoutine F_MergeColour;
// A colour's components: red, green and blue as its bytes; hue, saturation and value from 0 to 255,
// not rounded.
BuiltinRoutine F_ColourGetRed;
BuiltinRoutine F_ColourGetGreen;
BuiltinRoutine F_ColourGetBlue;
BuiltinRoutine F_ColourGetHue;
BuiltinRoutine F_ColourGetSaturation;
BuiltinRoutine F_ColourGetValue;
