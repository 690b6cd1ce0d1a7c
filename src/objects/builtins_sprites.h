#pragma once

#include "script/builtins/builtin_functions.h"

// The sprite queries and setters of the resource registrar, over the sprite table: sizes, origins,
// boxes and their modes, and the texture-cache names that do nothing here.
BuiltinRoutine F_SpriteExists;
BuiltinRoutine F_SpriteGetName;
BuiltinRoutine F_SpriteGetNumber;
BuiltinRoutine F_SpriteGetWidth;
BuiltinRoutine F_SpriteGetHeight;
BuiltinRoutine F_SpriteGetXOffset;
BuiltinRoutine F_SpriteGetYOffset;
BuiltinRoutine F_SpriteGetBBoxMode;
BuiltinRoutine F_SpriteGetBBoxLeft;
BuiltinRoutine F_SpriteGetBBoxRight;
BuiltinRoutine F_SpriteGetBBoxTop;
BuiltinRoutine F_SpriteGetBBoxBottom;
BuiltinRoutine F_SpriteSetCacheSize;
BuiltinRoutine F_SpriteSetCacheSizeExt;
BuiltinRoutine F_SpriteGetTPE;
BuiltinRoutine F_SpriteSetOffset;
BuiltinRoutine F_SpriteSetBBoxMode;
BuiltinRoutine F_SpriteSetBBox;
// Masks of a chosen form for a sprite with its own images (sprite.h's BuildCollisionMask), which
// makes it precise; nothing without a sprite or frames.
BuiltinRoutine F_SpriteCollisionMask;
