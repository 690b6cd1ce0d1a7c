#pragma once

#include "script/builtins/builtin_functions.h"

// A sprite's playback speed and its kind, as scripts read and set them (newer package format):
// a sprite that has its own sequence plays at the sequence's speed.
BuiltinRoutine F_SpriteSetSpeed;
BuiltinRoutine F_SpriteGetSpeedType;
BuiltinRoutine F_SpriteGetSpeed;
