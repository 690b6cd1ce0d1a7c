/*
 * Supplies a particle registrar whose body is empty, adding no table.
 */
#include "draw/draw_registrars.h"

void RegisterParticleFunctions() {}
