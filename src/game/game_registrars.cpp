/*
 * The registrar's body is empty, so calling it changes no state.
 */
#include "game/game_registrars.h"

void RegisterTimeSourceFunctions() {}
