#include "rollback/rollback_registrars.h"

void RegisterRollbackFunctions() {}
