#pragma once

#include <cstdint>

// What the operator instructions (conv, the arithmetic and bit operations, shl, shr, set, neg and
// not) take from the stack and what they leave, read from the word alone. Their result is not
// always of an operand's type: an int32 added to an int64 leaves an int64, an int32 divided by a
// double in "rem" a double, a string negated a variable, a string repeated by "mul" a string. The
// stack check needs it before the code runs; the handlers compute the same types as they go, and
// the tests hold the two together for every type pair.

// Bytes the instruction consumes: the widths of its declared operand types.
int32_t VM_OperatorOperandBytes(uint32_t word);

// The item it leaves.
enum class OperatorLeaves : uint8_t {
    Nothing, // a form that never completes (a declared type no handler takes): it always ends the
             // code with a runtime error
    Number4, // an int32 or a bool
    Number8, // a double or an int64
    String,  // a string record the item owns
    Value,   // a variable
};
OperatorLeaves VM_OperatorLeaves(uint32_t word);

// The width of that item; -1 for Nothing.
int32_t VM_OperatorResultWidth(uint32_t word);
