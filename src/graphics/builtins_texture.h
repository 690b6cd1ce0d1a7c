#pragma once

#include "script/builtin_functions.h"

// The texture built-ins of the graphics registrar over the texture table (assets/texture_table.h)
// and the page decoder's global scale (page_decode.h). texture_get_uvs, which also reads frames
// handed to scripts, comes with those handles.
BuiltinRoutine F_TextureGetWidth;
BuiltinRoutine F_TextureGetHeight;
BuiltinRoutine F_TextureGlobalScale;
BuiltinRoutine F_TexturePreload;
BuiltinRoutine F_TextureSetPriority;
