#pragma once

#include <cstdint>
#include <string>

// Small files that claim huge images, for the decoders' size checks.

// A real PNG of side x side 1-bit grey pixels, every one black: its zlib stream of zero rows packs
// 16384 x 16384 (a gigabyte as 32-bit pixels) into some 33 KB, and it decodes whole.
std::string PngBomb(uint32_t side);

// The process's peak resident size so far, in kilobytes.
int64_t PeakResidentKilobytes();
