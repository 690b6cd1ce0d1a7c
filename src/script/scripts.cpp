#include "script/scripts.h"

CScript* Script_GetScript(int32_t) { return nullptr; }
