#pragma once

#include <cstdint>

// Packages whose bytecode version is below 15 number their opcodes differently. Their code is
// rewritten once, in place, before any of it runs: new opcode byte = (old byte AND 0xE0) OR
// VM_OldSlotRemap[old byte AND 0x1F]; the six old comparison opcodes all become set, with their
// comparison kind (old byte - 0x10) in bits 15-8. Nothing else in the word changes.
extern const uint8_t VM_OldSlotRemap[32];

uint32_t VM_RemapOldWord(uint32_t word);

// Rewrites a whole code of the older numbering. Every instruction and its operand must lie
// within `length` bytes; otherwise nothing is rewritten, false comes back and `badOffset`
// (when given) holds the byte offset of the instruction that does not fit.
bool VM_RemapOldBytecode(uint8_t* code, uint32_t length, uint32_t* badOffset);
