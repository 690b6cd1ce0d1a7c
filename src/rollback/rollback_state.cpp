/*
 * Defines the two shared rollback variables, starting as not running and writable.
 */
#include "rollback/rollback_state.h"

bool RollbackRunning = false;
int32_t ManagedReadOnly = 0;
