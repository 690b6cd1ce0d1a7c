#include "physics/physics_registrars.h"

void RegisterPhysicsFunctions() {}
