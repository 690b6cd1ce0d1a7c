#pragma once

#include "script/builtins/builtin_functions.h"

// sprite_get_info: a new struct describing the sprite (nothing without one): its sizes, origin,
// switches, kind, box, name, frame count, its sequence's speed (-1 without one), masks, each
// bitmap frame's place on its page, its nine-slice settings, and its sequence's messages and
// frame keys.
BuiltinRoutine F_SpriteGetInfo;
