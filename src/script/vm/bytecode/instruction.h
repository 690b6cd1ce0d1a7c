#pragma once

#include <cstdint>

// One instruction of compiled code is a 32-bit word, optionally followed by one operand:
//
//   bits 31-24  opcode byte; bit 30 set means an operand follows the word
//   bits 28-24  dispatch slot (one of 32 handlers)
//   bits 23-20  second type      bits 19-16  first type
//   bits 15-0   immediate: a signed 16-bit value, selector, count or subcode, by opcode
//   bits 11-8   subcode of the operator opcodes; bit 15 the unsigned flag of shr
//   bits 22-0   signed branch offset in words (b, bt, bf, pushenv, popenv)
//
// The operand's size is given by the first type, so an instruction is 4 bytes plus that size
// and always starts on a 4-byte boundary.

// Type codes of the first and second type fields.
enum VMType : uint8_t {
    VMT_DOUBLE = 0,
    VMT_FLOAT = 1,
    VMT_INT32 = 2,
    VMT_INT64 = 3,
    VMT_BOOL = 4,
    VMT_VARIABLE = 5,
    VMT_STRING = 6,
    VMT_DEBUG_STRING = 7, // an index into the strings of code the debugger built
    VMT_DELETE = 8,
    VMT_UNDEFINED = 9,
    VMT_IMMEDIATE = 15, // the value stands in bits 15-0
};

// Opcode bytes. Two bytes that differ only in bits 31-29 share a dispatch slot.
enum Opcode : uint8_t {
    OP_POPV = 0x05,
    OP_CONV = 0x07,
    OP_MUL = 0x08,
    OP_DIV = 0x09,
    OP_REM = 0x0A,
    OP_MOD = 0x0B,
    OP_ADD = 0x0C,
    OP_SUB = 0x0D,
    OP_AND = 0x0E,
    OP_OR = 0x0F,
    OP_XOR = 0x10,
    OP_NEG = 0x11,
    OP_NOT = 0x12,
    OP_SHL = 0x13,
    OP_SHR = 0x14,
    OP_SET = 0x15,
    OP_POP = 0x45,
    OP_PUSHV = 0x80,
    OP_PUSH_IMMEDIATE = 0x84,
    OP_DUP = 0x86,
    OP_CALL_VALUE = 0x99,
    OP_RET = 0x9C,
    OP_EXIT = 0x9D,
    OP_POPZ = 0x9E,
    OP_B = 0xB6,
    OP_BT = 0xB7,
    OP_BF = 0xB8,
    OP_PUSHENV = 0xBA,
    OP_POPENV = 0xBB,
    OP_PUSH = 0xC0,
    OP_PUSH_LOCAL = 0xC1,
    OP_PUSH_GLOBAL = 0xC2,
    OP_PUSH_BUILTIN = 0xC3,
    OP_CALL = 0xD9,
    OP_BREAK = 0xFF,
};

// Comparison kinds of set (its subcode).
enum VMCompare : uint8_t {
    CMP_LESS = 1,
    CMP_LESS_EQUAL = 2,
    CMP_EQUAL = 3,
    CMP_NOT_EQUAL = 4,
    CMP_GREATER_EQUAL = 5,
    CMP_GREATER = 6,
    CMP_JS_LESS = 7,
    CMP_JS_GREATER = 8,
    CMP_JS_LESS_EQUAL = 9,
    CMP_JS_GREATER_EQUAL = 10,
    CMP_IN = 11,
    CMP_JS_EQUAL = 12,
    CMP_JS_NOT_EQUAL = 13,
    CMP_STRICT_EQUAL = 14,
    CMP_STRICT_NOT_EQUAL = 15,
};

// Subcodes of break (bits 15-0, signed).
enum VMBreak : int16_t {
    BREAK_BREAKPOINT = 0,
    BREAK_CHKINDEX = -1,
    BREAK_PUSHAF = -2,
    BREAK_POPAF = -3,
    BREAK_PUSHAC = -4,
    BREAK_SETOWNER = -5,
    BREAK_ISSTATICOK = -6,
    BREAK_SETSTATIC = -7,
    BREAK_SAVEAREF = -8,
    BREAK_RESTOREAREF = -9,
    BREAK_NULLISH = -10,
};

inline constexpr uint32_t VM_OPERAND_FLAG = 0x40000000u;
inline constexpr int32_t VM_BRANCH_MIN = -(1 << 22);
inline constexpr int32_t VM_BRANCH_MAX = (1 << 22) - 1;

// Operand bytes after the word, indexed by the first type.
inline constexpr uint8_t VM_OperandSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

inline uint8_t VM_OpcodeByte(uint32_t word) { return static_cast<uint8_t>(word >> 24); }
constexpr uint32_t VM_Slot(uint32_t word) { return (word >> 24) & 0x1F; }
constexpr uint32_t VM_FirstType(uint32_t word) { return (word >> 16) & 0xF; }
inline uint32_t VM_SecondType(uint32_t word) { return (word >> 20) & 0xF; }
inline int16_t VM_Immediate(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
inline uint32_t VM_Subcode(uint32_t word) { return (word >> 8) & 0xF; }
constexpr bool VM_HasOperand(uint32_t word) { return (word & VM_OPERAND_FLAG) != 0; }

constexpr uint32_t VM_OperandSize(uint32_t word) {
    return VM_HasOperand(word) ? VM_OperandSizes[VM_FirstType(word)] : 0;
}
inline uint32_t VM_InstructionLength(uint32_t word) { return 4 + VM_OperandSize(word); }

// The signed 23-bit branch offset, in words.
inline int32_t VM_BranchOffset(uint32_t word) { return static_cast<int32_t>(word << 9) >> 9; }

// Byte offset of a branch's target, from the byte offset of the branch word.
inline int64_t VM_BranchTarget(uint32_t branchOffset, uint32_t word) {
    return static_cast<int64_t>(branchOffset) + 4 * static_cast<int64_t>(VM_BranchOffset(word));
}

inline bool VM_BranchOffsetFits(int64_t words) { return words >= VM_BRANCH_MIN && words <= VM_BRANCH_MAX; }

// Puts a word offset into bits 22-0 of a branch word, keeping bits 31-23.
inline uint32_t VM_WithBranchOffset(uint32_t word, int32_t words) {
    return (word & 0xFF800000u) | (static_cast<uint32_t>(words) & 0x007FFFFFu);
}

inline uint32_t VM_MakeWord(uint8_t opcode, uint32_t firstType, uint32_t secondType, uint16_t immediate) {
    return (static_cast<uint32_t>(opcode) << 24) | ((secondType & 0xF) << 20) | ((firstType & 0xF) << 16) |
           immediate;
}

inline uint32_t VM_ReadWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline void VM_WriteWord(uint8_t* p, uint32_t word) {
    p[0] = static_cast<uint8_t>(word);
    p[1] = static_cast<uint8_t>(word >> 8);
    p[2] = static_cast<uint8_t>(word >> 16);
    p[3] = static_cast<uint8_t>(word >> 24);
}
