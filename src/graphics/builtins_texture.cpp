#include "graphics/builtins_texture.h"

#include "assets/texture_table.h"
#include "graphics/page_decode.h"
#include "script/argument_readers.h"
#include "script/builtin_routine.h"
#include "script/errors/runtime_error.h"

BUILTIN(F_TextureGetWidth, 1) { RValue_SetReal(result, Texture_GetUVWidth(ArgGetInt32(args, 0))); }
BUILTIN(F_TextureGetHeight, 1) { RValue_SetReal(result, Texture_GetUVHeight(ArgGetInt32(args, 0))); }
// Pages decoded from now on take the new scale; those on the device keep theirs until they are
// flushed.
BUILTIN(F_TextureGlobalScale, 1) {
    if (!Texture_SetGlobalScale(ArgGetInt32(args, 0)))
        return ReportRuntimeError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
}
BUILTIN(F_TexturePreload, 1) { Texture_Preload(ArgGetInt32(args, 0)); }
BUILTIN(F_TextureSetPriority, 2) { Texture_SetPriority(ArgGetInt32(args, 0), ArgGetInt32(args, 1)); }
