#pragma once

#include "script/builtin_functions.h"

// Colours made from components and merged, registered by the graphics registrar under both
// spellings of "colour".
BuiltinRoutine F_MakeColourRGB;
BuiltinRoutine F_MakeColourHSV;
BuiltinRoutine F_MergeColour;
