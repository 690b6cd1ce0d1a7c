#pragma once

#include <cstdint>

// MurmurHash3, 32-bit x86 variant, exactly as published. The engine hashes the text keys of its
// name maps with it (seed 0, the text's bytes without the NUL).
uint32_t MurmurHash3_x86_32(const void* bytes, uint32_t length, uint32_t seed);
