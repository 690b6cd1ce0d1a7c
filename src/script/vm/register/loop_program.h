#pragma once

#include <cstdint>

#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtins_string.h"

class VMBuffer;
struct RegisterLoopProgram;

// A code's register program (register_program.h) translated from `start` and packed into the ops
// the register loop reads (register_loop.h): each op's operands by place and offset, the loop's
// own kinds where an op takes them, the marks of the steps it runs itself, and the fused ops, under
// the forms' `stamp`. False where the code is refused: no translation, a loop with an element's
// access that the program would run op by op (the fast loop runs it faster), or marks not as the
// translation leaves them.
bool VM_PackLoopProgram(const VMBuffer* buffer, int32_t start, uint32_t stamp, RegisterLoopProgram* program);

// Whether the built-in of the index is string_length (its routine: the table can be changed), as
// the packing fuses its call and the loop checks it again before it takes the call as its own.
inline bool VM_IsStringLengthBuiltin(int32_t index) {
    const BuiltinFunction* const record = Function_GetRecord(index);
    return record != nullptr && record->routine == F_StringLength;
}
