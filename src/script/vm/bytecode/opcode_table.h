#pragma once

#include <cstddef>
#include <cstdint>

#include "script/vm/bytecode/instruction.h"

// How an opcode uses its type fields, bits 15-0 and its operand. The interpreter dispatches by
// slot; this says what the word means, for the trace, the debugger and the package builder's
// assembler, which all read this one table.
enum class OpcodeForm : uint8_t {
    Operator,      // conv, mul ... shr: both types, subcode in bits 11-8
    Compare,       // set: both types, comparison kind in bits 11-8
    Unary,         // neg, not: first type, subcode
    Push,          // push: operand by first type (a variable reference for variables), selector
    PushVariable,  // push.l, push.g, push.b: a variable reference operand
    PushImmediate, // push.i: a signed 16-bit value in bits 15-0
    PushNoOperand, // pushv: selector in bits 15-0, no operand
    Pop,           // pop: both types, a variable reference operand, selector in bits 15-0
    PopNoOperand,  // popv
    Dup,           // first type, count and swap fields
    CallIndex,     // call: int32 function index operand, argument count in bits 15-0
    CallValue,     // call of a function value on the stack, argument count in bits 15-0
    Return,        // ret: first type
    Exit,          // exit
    Discard,       // popz: first type
    Branch,        // b, bt, bf, pushenv, popenv: branch offset in bits 22-0
    Break,         // break: signed subcode in bits 15-0, operand by first type
};

struct OpcodeInfo {
    uint8_t byte;
    const char* mnemonic;
    OpcodeForm form;
    int8_t firstType; // the first type this opcode byte requires, or -1 for any
};

extern const OpcodeInfo VM_Opcodes[];
extern const size_t VM_OpcodeCount;

// The table entry of an opcode byte, or null for a byte the table does not name.
const OpcodeInfo* VM_FindOpcode(uint8_t byte);

// The mnemonic of an opcode byte; "unknown" for a byte the table does not name.
const char* VM_OpcodeName(uint8_t byte);

// How many type fields the instruction's full name carries as suffixes (0, 1 or 2).
int VM_TypeFieldCount(OpcodeForm form);

// ".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", ".~", ".u", ".e"; null for the unused codes.
const char* VM_TypeSuffix(uint32_t type);

// "chkindex", "pushaf", ... for the break subcodes; "break" for 0 and the nullish test; null
// for a subcode that names nothing.
const char* VM_BreakName(int16_t subcode);
