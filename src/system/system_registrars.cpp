/*
 * Supplies an empty gamepad registrar, so calling it adds no built-ins.
 */
#include "system/system_registrars.h"

void RegisterGamepadFunctions() {}
