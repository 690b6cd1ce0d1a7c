#pragma once

#include "script/builtins/builtin_functions.h"

// The texture built-ins over the texture table (assets/textures/texture_table.h), the page decoder's global
// scale (page_decode.h), the texture groups and the frames handed to scripts (texture_queries.h):
// those of the graphics registrar, and the newer format's texture and texture-group ones of the
// resource registrar.
BuiltinRoutine F_TextureGetWidth;
BuiltinRoutine F_TextureGetHeight;
BuiltinRoutine F_TextureGetUvs;
BuiltinRoutine F_TextureGlobalScale;
BuiltinRoutine F_TexturePreload;
BuiltinRoutine F_TextureSetPriority;
BuiltinRoutine F_TextureIsReady;
BuiltinRoutine F_TexturePrefetch;
BuiltinRoutine F_TextureFlush;
BuiltinRoutine F_TextureGroupGetTextures;
BuiltinRoutine F_TextureGroupGetSprites;
BuiltinRoutine F_TextureGroupGetFonts;
BuiltinRoutine F_TextureGroupGetTilesets;
BuiltinRoutine F_TextureDebugMessages;
