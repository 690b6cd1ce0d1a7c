#include "game/runtime_checks.h"

bool RuntimeChecks = true;
