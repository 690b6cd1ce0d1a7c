#pragma once

#include <cstddef>
#include <cstdint>

// The checksum of a saved game state. The state is read as little-endian 16-bit words taken as
// signed values, summed in two 32-bit signed accumulators (wrapping) that fold their high halves
// in after every block of 360 words; an odd last byte is added unsigned. The low half is not
// masked before the result is put together, so peers that compare checksums must compute exactly
// this, not the textbook form.
uint32_t Fletcher32(const void* bytes, size_t length);
