#include "system/system_registrars.h"

void RegisterGraphicsFunctions() {}
void RegisterInteractionFunctions() {}
void RegisterGamepadFunctions() {}
void RegisterUWPStubs() {}
