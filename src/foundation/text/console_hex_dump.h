#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/text/console.h"

// A trace of raw bytes: for each run of up to 16, "%08x :: " with the run's offset, " %02x" for each
// byte, a tab, and " %c" for each byte (anything but a letter or digit as '.').
void Console_HexDump(tagIConsole* console, const uint8_t* bytes, int32_t length);

// Every byte as "%02x ", with a line end after every `perLine`th (none when 0), written a console
// line's worth at a time: each write is flushed and appended to the log file it opens, so a write
// a byte took seconds for a block of a few hundred kilobytes.
void Console_HexBytes(tagIConsole* console, const uint8_t* bytes, size_t length, size_t perLine);
