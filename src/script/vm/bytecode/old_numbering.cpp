/*
 * Converts bytecode from the older opcode numbering in place. A first walk checks that each
 * instruction fits, then a second rewrites the words through the slot table and steps over
 * operands untouched.
 */
#include "script/vm/bytecode/old_numbering.h"

#include "script/vm/bytecode/instruction.h"

const uint8_t VM_OldSlotRemap[32] = {
    0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13,
    0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F,
};

uint32_t VM_RemapOldWord(uint32_t word) {
    uint32_t oldByte = word >> 24;
    uint32_t oldSlot = oldByte & 0x1F;
    uint32_t newByte = (oldByte & 0xE0) | VM_OldSlotRemap[oldSlot];
    uint32_t result = (newByte << 24) | (word & 0x00FFFFFF);
    // Old byte 0x13, for example, becomes 0x15 with kind 3, CMP_EQUAL; bits 15-12 are cleared as
    // well.
    if (VM_OldSlotRemap[oldSlot] == OP_SET) {
        // Old slots 0x11 to 0x16 were one opcode per comparison.
        result = (result & 0xFFFF00FFu) | ((oldSlot - 0x10) << 8);
    }
    return result;
}

bool VM_RemapOldBytecode(uint8_t* code, uint32_t length, uint32_t* badOffset) {
    // Check the whole walk first, so that a damaged code is left as it was.
    for (uint32_t at = 0; at < length;) {
        if (length - at < 4) {
            if (badOffset != nullptr) *badOffset = at;
            return false;
        }
        uint32_t size = VM_InstructionLength(VM_ReadWord(code + at));
        if (size > length - at) {
            if (badOffset != nullptr) *badOffset = at;
            return false;
        }
        at += size;
    }
    // Lengths come from the old words. The first walk took the same steps over them, so no bounds
    // test is needed here.
    for (uint32_t at = 0; at < length;) {
        uint32_t word = VM_ReadWord(code + at);
        VM_WriteWord(code + at, VM_RemapOldWord(word));
        at += VM_InstructionLength(word);
    }
    return true;
}
