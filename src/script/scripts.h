#pragma once

#include <cstdint>

// The game's scripts, by script index. None is loaded yet.
class CScript;

// The script at that index, or null.
CScript* Script_GetScript(int32_t index);
