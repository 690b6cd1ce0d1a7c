#include "objects/objects_registrars.h"

#include "game/tags/builtins_tags.h"

void RegisterGameFunctions() {}

// The resource family ends with the asset tag built-ins; the sprite, font, script, path,
// timeline, object, room, sequence and effect built-ins before them join with their subsystems.
void RegisterResourceFunctions() { RegisterTagFunctions(); }
