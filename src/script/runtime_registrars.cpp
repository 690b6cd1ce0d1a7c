#include "script/runtime_registrars.h"

void RegisterMathFunctions() {}
