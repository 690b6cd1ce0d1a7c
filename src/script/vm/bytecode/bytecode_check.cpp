#include "script/vm/bytecode/bytecode_check.h"

#include "script/vm/bytecode/instruction.h"

bool VM_CheckBytecode(const uint8_t* code, uint32_t length, uint32_t stringCount, BytecodeFault* fault,
                      uint32_t debugStringCount) {
    *fault = BytecodeFault{};
    for (uint32_t at = 0; at < length;) {
        uint32_t word = length - at >= 4 ? VM_ReadWord(code + at) : 0;
        uint32_t size = VM_InstructionLength(word);
        if (length - at < 4 || size > length - at) {
            *fault = BytecodeFault{BytecodeFault::INSTRUCTION_OVERRUNS, at, 0};
            return false;
        }
        // Every opcode byte of slot 0 with an operand dispatches to the push handler, which reads
        // a string operand as an index into the string table.
        const uint32_t type = VM_FirstType(word);
        if (VM_Slot(word) == 0 && VM_HasOperand(word) && (type == VMT_STRING || type == VMT_DEBUG_STRING)) {
            uint32_t index = VM_ReadWord(code + at + 4);
            if (index >= (type == VMT_STRING ? stringCount : debugStringCount)) {
                *fault = BytecodeFault{BytecodeFault::STRING_INDEX, at, index};
                return false;
            }
        }
        at += size;
    }
    return true;
}
