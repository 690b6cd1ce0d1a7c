/*
 * Defines the shared access record; a reset assigns a default-built one over it.
 */
#include "script/calls/access_state.h"

AccessState g_Access;

void AccessState_Reset() { g_Access = AccessState{}; }
