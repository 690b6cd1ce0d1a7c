#include "system/system_registrars.h"

void RegisterGraphicsFunctions() {}
void RegisterGamepadFunctions() {}
