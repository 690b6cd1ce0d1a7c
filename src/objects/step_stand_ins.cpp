#include "objects/step_stand_ins.h"

void HandleTimeLines() {}
void HandleCollision() {}
void Game_LoadQueued() {}
