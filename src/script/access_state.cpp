/*
 * Holds the one global AccessState and resets it by assigning a fresh value.
 */
#include "script/access_state.h"

AccessState g_Access;

void AccessState_Reset() { g_Access = AccessState{}; }
