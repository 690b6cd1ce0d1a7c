#pragma once

#include <cstdint>

// Chunks that the package reader only remembers, for the subsystems that use them later.

// VARI, in the header scan: the body and its length (resolved once the scan has seen every
// chunk, variable_chunk.h).
bool VARI_Scan(uint8_t* body, uint32_t length);
// GLOB and GMEN: u32 count, then count u32 code ids, each the index of an entry of the code table
// (an id past it is a load error).
bool GLOB_Load(uint8_t* body, uint32_t length, uint8_t* image);
bool GMEN_Load(uint8_t* body, uint32_t length, uint8_t* image);
// TPAG: the whole body.
bool TPAG_Load(uint8_t* body, uint32_t length, uint8_t* image);
