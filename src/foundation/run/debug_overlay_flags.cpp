/*
 * Defines the shared flag word, which starts with no flag set.
 */
#include "foundation/run/debug_overlay_flags.h"

uint32_t DebugOverlayFlags = 0;
