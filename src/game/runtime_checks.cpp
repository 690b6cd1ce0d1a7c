/*
 * Sets the check flag and selects the matching grid accessors together.
 */
#include "game/runtime_checks.h"

#include "data/ds/ds_builtin_tables.h"

bool RuntimeChecks = true;

void SetRuntimeChecks(bool on) {
    RuntimeChecks = on;
    DS_SelectGridAccessors(on);
}
