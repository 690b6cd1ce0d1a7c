#pragma once

#include "script/builtins/builtin_functions.h"

// The sprite-drawing built-ins over src/draw/sprites/sprite_draw.h. A sprite that does not exist is the
// runtime error "Trying to draw non-existing sprite."; a negative subimg takes the floor of the
// calling instance's image index. The graphics registrar registers them in their places.
BuiltinRoutine F_DrawSelf;
BuiltinRoutine F_DrawSprite;
BuiltinRoutine F_DrawSpriteExt;
BuiltinRoutine F_DrawSpriteGeneral;
BuiltinRoutine F_DrawSpritePart;
BuiltinRoutine F_DrawSpritePartExt;
BuiltinRoutine F_DrawSpritePos;
BuiltinRoutine F_DrawSpriteStretched;
BuiltinRoutine F_DrawSpriteStretchedExt;
BuiltinRoutine F_DrawSpriteTiled;
BuiltinRoutine F_DrawSpriteTiledExt;
// sprite_get_uvs: the frame's place on its page (sprite_uvs.h) as an array of eight numbers; a
// missing sprite or one that is not a bitmap sprite is a runtime error.
BuiltinRoutine F_SpriteGetUVs;
// sprite_get_texture: a ptr value holding the frame's page entry, registered as a frame handle,
// or the frame's texture id for a sprite without page entries (-1 without frames).
BuiltinRoutine F_SpriteGetTexture;
