#pragma once

#include <cstdint>

// Bits packed into a byte array, as peer datagrams carry inputs: bit n is bit (n mod 8), counted
// from the least significant, of byte n / 8. Every call takes the bit offset by address and moves
// it past the bits it touched.

constexpr int BITVECTOR_NIBBLE_SIZE = 8;

// Inline: the input blocks pack and read every field bit by bit through these.
inline void BitVector_SetBit(uint8_t* vector, int* offset) {
    vector[*offset / 8] |= static_cast<uint8_t>(1u << (*offset % 8));
    *offset += 1;
}
inline void BitVector_ClearBit(uint8_t* vector, int* offset) {
    vector[*offset / 8] &= static_cast<uint8_t>(~(1u << (*offset % 8)));
    *offset += 1;
}
// 0 or 1.
inline int BitVector_ReadBit(const uint8_t* vector, int* offset) {
    const int bit = (vector[*offset / 8] >> (*offset % 8)) & 1;
    *offset += 1;
    return bit;
}
// The eight bits of `nibble`, least significant first; a value of 256 or more is an invariant
// violation.
void BitVector_WriteNibblet(uint8_t* vector, int nibble, int* offset);
// 0 to 255.
int BitVector_ReadNibblet(const uint8_t* vector, int* offset);
