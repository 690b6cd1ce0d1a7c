#include "objects/objects_registrars.h"

void RegisterGameFunctions() {}
void RegisterResourceFunctions() {}
