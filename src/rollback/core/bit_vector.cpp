/*
 * Moves eight-bit fields to and from any bit offset, so a field may straddle two bytes: writing 5
 * at offset 6 sets bits 6 and 8.
 */
#include "rollback/core/bit_vector.h"

#include "rollback/core/rollback_log.h"

void BitVector_WriteNibblet(uint8_t* vector, int nibble, int* offset) {
    ROLLBACK_ASSERT(nibble < (1 << BITVECTOR_NIBBLE_SIZE));
    for (int i = 0; i < BITVECTOR_NIBBLE_SIZE; i++) {
        // Zero bits are cleared explicitly, so the buffer may hold old data.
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
