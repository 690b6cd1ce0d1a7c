/*
 * Keeps the collision phase callable as an empty function, so calling it changes nothing.
 */
#include "objects/step_stand_ins.h"

void HandleCollision() {}
