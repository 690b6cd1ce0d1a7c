#pragma once

#include <cstdint>

// What a package's bytecode must satisfy before any of it is pre-decoded or run: read one
// instruction at a time, every instruction and its operand lies within the code's length, and
// every string push names an entry of the package's string table. Code the debugger built checks
// its own string pushes (first type 7) against its own table's `debugStringCount` too.
struct BytecodeFault {
    enum Kind { NONE, INSTRUCTION_OVERRUNS, STRING_INDEX } kind = NONE;
    uint32_t offset = 0;      // byte offset of the faulty instruction
    uint32_t stringIndex = 0; // for STRING_INDEX
};

bool VM_CheckBytecode(const uint8_t* code, uint32_t length, uint32_t stringCount, BytecodeFault* fault,
                      uint32_t debugStringCount = UINT32_MAX);
