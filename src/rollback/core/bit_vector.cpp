#include "rollback/core/bit_vector.h"

#include "rollback/core/rollback_log.h"

void BitVector_SetBit(uint8_t* vector, int* offset) {
    vector[*offset / 8] |= static_cast<uint8_t>(1u << (*offset % 8));
    *offset += 1;
}

void BitVector_ClearBit(uint8_t* vector, int* offset) {
    vector[*offset / 8] &= static_cast<uint8_t>(~(1u << (*offset % 8)));
    *offset += 1;
}

int BitVector_ReadBit(const uint8_t* vector, int* offset) {
    const int bit = (vector[*offset / 8] >> (*offset % 8)) & 1;
    *offset += 1;
    return bit;
}

void BitVector_WriteNibblet(uint8_t* vector, int nibble, int* offset) {
    ROLLBACK_ASSERT(nibble < (1 << BITVECTOR_NIBBLE_SIZE));
    for (int i = 0; i < BITVECTOR_NIBBLE_SIZE; i++) {
        if (nibble & (1 << i))
            BitVector_SetBit(vector, offset);
        else
            BitVector_ClearBit(vector, offset);
    }
}

int BitVector_ReadNibblet(const uint8_t* vector, int* offset) {
    int nibble = 0;
    for (int i = 0; i < BITVECTOR_NIBBLE_SIZE; i++) nibble |= BitVector_ReadBit(vector, offset) << i;
    return nibble;
}
