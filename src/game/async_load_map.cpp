/*
 * Holds the shared async_load map index, starting at -1.
 */
#include "game/async_load_map.h"

int32_t AsyncLoadMap = -1;
