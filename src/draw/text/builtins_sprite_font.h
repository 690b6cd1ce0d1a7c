#pragma once

#include "script/builtins/builtin_functions.h"

// The built-ins that make fonts from sprites, one glyph a frame, and put them in place of a font:
// they refuse a missing sprite or font with a runtime error. The resource registrar registers them
// in their places.
BuiltinRoutine F_FontAddSprite;
BuiltinRoutine F_FontAddSpriteExt;
BuiltinRoutine F_FontReplaceSprite;
BuiltinRoutine F_FontReplaceSpriteExt;
