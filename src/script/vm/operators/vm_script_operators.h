#pragma once

#include <cstdint>

#include "script/vm/vm_buffer.h"

// The script-style forms of the operator instructions: both operands taken as values and
// converted and compared by the object model's rules (ToPrimitive, ToNumber, ToInt32, the abstract
// equality and relational comparison). The typed handlers hand a word here when its subcode asks
// for this form:
//
//   add 1 (addition), 2 (numeric addition); sub, mul, div, mod 1; and, or, xor, shl, shr any
//   non-zero subcode; neg 1 (negation), 2 (unary plus); not 1 (logical), 2 (bitwise);
//   set 7 to 15 (relational, "in", equality, strict equality).
//
// Each has the handler form. Until the object model's conversions are complete they raise a
// runtime error naming the instruction; the conversion forms of "conv" live with `DoConv`.
uint8_t* VM_ScriptOperator(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
