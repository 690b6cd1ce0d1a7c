/*
 * Handles an operator instruction by reporting its name and subcode as not available, then returns
 * the stack pointer unchanged.
 */
#include "script/vm/vm_script_operators.h"

#include "script/errors/runtime_error.h"
#include "script/vm/instruction.h"
#include "script/vm/opcode_table.h"

uint8_t* VM_ScriptOperator(uint32_t word, uint8_t* stack, uint8_t*, VMFrame* frame) {
    ReportRuntimeErrorInFrame(frame, "%s instruction with subcode %u is not available yet",
                              VM_OpcodeName(VM_OpcodeByte(word)), VM_Subcode(word));
    return stack;
}
