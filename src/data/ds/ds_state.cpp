/*
 * Holds the shared state object; resetting assigns a default-constructed one.
 */
#include "data/ds/ds_state.h"

DsState g_DsState;

void DsState_Reset() { g_DsState = DsState{}; }
