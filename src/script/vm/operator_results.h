#pragma once

#include <cstdint>

// What the operator instructions (conv, the arithmetic and bit operations, shl, shr, set, neg and
// not) take from the stack and what they leave, read from the word alone. Their result does not
// always have the width of an operand: an int32 added to an int64 leaves an int64, an int32
// divided by a double in "rem" a double, a string negated a variable. The stack check needs the
// width before the code runs; the handlers compute the same types as they go, and the tests hold
// the two together for every type pair.

// Bytes the instruction consumes: the widths of its declared operand types.
int32_t VM_OperatorOperandBytes(uint32_t word);

// Bytes of the item it leaves, or -1 for a form that never completes (a declared type no handler
// takes): such an instruction always ends the code with a runtime error.
int32_t VM_OperatorResultWidth(uint32_t word);
