#pragma once

#include <cstdint>

// The C heap in use, less what sits idle on the engine's own free lists: `used` is that figure
// (32 bits, as the memory reports print it), `subtracted` the idle bytes taken off.
void Debug_GetHeapUsage(uint32_t* used, int64_t* subtracted);
