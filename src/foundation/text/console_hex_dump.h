#pragma once

#include <cstdint>

#include "foundation/text/console.h"

// A trace of raw bytes: for each run of up to 16, "%08x :: " with the run's offset, " %02x" for each
// byte, a tab, and " %c" for each byte (anything but a letter or digit as '.').
void Console_HexDump(tagIConsole* console, const uint8_t* bytes, int32_t length);
