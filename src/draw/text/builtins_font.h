#pragma once

#include "script/builtins/builtin_functions.h"

// The font built-ins that add, delete and read fonts (the resource registrar's) and those that hand
// out a font's texture, its place on it, a glyph's cell and the whole font as a struct (the
// graphics registrar's).
BuiltinRoutine F_FontAdd;
BuiltinRoutine F_FontAddEnableAA;
BuiltinRoutine F_FontAddGetEnableAA;
BuiltinRoutine F_FontDelete;
BuiltinRoutine F_FontExists;
BuiltinRoutine F_FontGetName;
BuiltinRoutine F_FontGetFontName;
BuiltinRoutine F_FontGetSize;
BuiltinRoutine F_FontGetBold;
BuiltinRoutine F_FontGetItalic;
BuiltinRoutine F_FontGetFirst;
BuiltinRoutine F_FontGetLast;
BuiltinRoutine F_FontSetCacheSize;
BuiltinRoutine F_FontGetTexture;
BuiltinRoutine F_FontGetUVs;
BuiltinRoutine F_FontCacheGlyph;
BuiltinRoutine F_FontGetInfo;
