#include "game/game_registrars.h"

#include "game/tags/builtins_tags.h"

// The resource family spans the floors of every kind of asset, so its registrar stands at the top.
// It ends with the asset tag built-ins.
void RegisterResourceFunctions() { RegisterTagFunctions(); }
