/*
 * Holds one shared count, 0 until the setter replaces it.
 */
#include "game/package/variable_chunk.h"

int32_t PackageInstanceVariableCount = 0;

void VARI_SetInstanceVariableCount(int32_t count) { PackageInstanceVariableCount = count; }
