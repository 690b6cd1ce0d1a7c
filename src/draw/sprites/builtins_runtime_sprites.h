#pragma once

#include "script/builtins/builtin_functions.h"

// The built-ins that make, copy, change, save, fetch and flush sprites at run time, over
// src/draw/sprites/runtime_sprite.h and runtime_sprite_table.h; the resource registrar registers them in
// their places. Switches read as numbers count when above 0.
BuiltinRoutine F_SpriteSetAlphaFromSprite;
BuiltinRoutine F_SpriteAdd;
BuiltinRoutine F_SpriteCreateFromSurface;
BuiltinRoutine F_SpriteAddFromSurface;
BuiltinRoutine F_SpriteReplace;
BuiltinRoutine F_SpriteSaveStrip;
BuiltinRoutine F_SpriteDelete;
BuiltinRoutine F_SpriteDuplicate;
BuiltinRoutine F_SpriteAssign;
BuiltinRoutine F_SpriteMerge;
BuiltinRoutine F_SpriteSave;
BuiltinRoutine F_SpritePrefetch;
BuiltinRoutine F_SpritePrefetchMulti;
BuiltinRoutine F_SpriteFlush;
BuiltinRoutine F_SpriteFlushMulti;
