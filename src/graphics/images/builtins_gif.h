#pragma once

#include "script/builtins/builtin_functions.h"

// The GIF recording built-ins over gif_recording.h.
BuiltinRoutine F_GifOpen;
BuiltinRoutine F_GifAddSurface;
BuiltinRoutine F_GifSave;
BuiltinRoutine F_GifSaveBuffer;
