#include "graphics/images/builtins_gif.h"

#include "graphics/images/gif_recording.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

// gif_open (width, height, [background colour])
BUILTIN(F_GifOpen, 3) {
    RValue_SetReal(result, -1);
    if (argc < 2) return ReportRuntimeError("gif_open: must specify dimensions for gif");
    const bool hasBackground = argc >= 3;
    const uint32_t background = hasBackground ? static_cast<uint32_t>(ArgGetInt32(args, 2)) : 0u;
    RValue_SetReal(result, Gif_Open(ArgGetInt32(args, 0), ArgGetInt32(args, 1), hasBackground, background));
}

// gif_add_surface (recording, surface, delay, [x offset, y offset], [quality]): quality 0 keeps
// the fixed palette; any other, or none given, learns the frame's own.
BUILTIN(F_GifAddSurface, 6) {
    RValue_SetReal(result, -1);
    const bool offsets = argc >= 5;
    const bool quantise = argc >= 6 ? ArgGetInt32(args, 5) != 0 : true;
    RValue_SetReal(result, Gif_AddSurface(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2),
                                          offsets ? ArgGetInt32(args, 3) : 0, offsets ? ArgGetInt32(args, 4) : 0,
                                          quantise));
}

BUILTIN(F_GifSave, 2) { RValue_SetReal(result, Gif_Save(ArgGetInt32(args, 0), ArgGetString(args, 1))); }

BUILTIN(F_GifSaveBuffer, 1) { RValue_SetReal(result, Gif_Finish(ArgGetInt32(args, 0))); }
