/*
 * Supplies the body of RegisterGameFunctions, which is empty, so calling it registers nothing.
 */
#include "objects/objects_registrars.h"

void RegisterGameFunctions() {}
