#pragma once

#include <cstdint>

#include "script/value.h"

class CVObjectBase;

// game_set_speed (value, type): the game-speed timer's rate, type 0 in frames per second, type 1
// in microseconds per frame; 0 stops the fixed rate whatever the type, another type changes
// nothing, and a negative value is refused ("game time can't run backwards").
void F_GameSetSpeed(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                    RValue* arguments);
// game_get_speed (type): frames per second for type 0, microseconds per frame otherwise; 0 while
// no fixed rate is set.
void F_GameGetSpeed(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                    RValue* arguments);
