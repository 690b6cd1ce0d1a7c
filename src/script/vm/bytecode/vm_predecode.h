#pragma once

#include <cstdint>

#include "script/vm/vm_buffer.h"

class CCode;
struct VMFrame;

// Before the fast loop runs a bytecode it is walked once and two arrays are built beside it: the
// handler to call for each instruction (in bytecode order, then a null entry), and for each
// 32-bit word the number of the instruction that starts there (-1 for an operand word; one more
// entry after the last word holds 0). The loop then calls one function pointer per instruction,
// and a branch finds its target instruction with one lookup. Buffers of the same bytecode address
// (a code and the functions nested in it) share one pair of arrays through a cache.
//
// The walk also checks what the loop takes on trust: every instruction and its operand lie within
// the bytecode, and every branch lands on an instruction or on the end of the code. A bytecode
// that fails is not pre-decoded, so it never starts running. What the stack holds is checked
// for each code's start on top of that (stack_check.h); a third array keeps, per instruction,
// the form that check read it in.
//
// The handlers chosen in place of the slot's own: the store into a local ("pop" of two variables
// with selector local and an operand), the conversion of an int32 into a variable without a
// subcode, and the direct calls for "call" by a constant index (a script for 100000 to 500000
// but 499999, a built-in below 100000).

struct PredecodeFault {
    enum Kind {
        NONE,
        INSTRUCTION_OVERRUNS,
        BRANCH_OUTSIDE,
        BRANCH_INTO_OPERAND,
        SHARED_LENGTH_DIFFERS,
        // The stack check (stack_check.h), from a code's start:
        START_NOT_INSTRUCTION, // the start offset is no instruction's (offset: the start)
        NOT_AN_INSTRUCTION,    // an opcode byte, type or operand the interpreter does not run
        STACK_SHORT,           // an instruction takes more items than its call holds
        ITEM_MISMATCH,         // an instruction reads an item as another kind than it is
        DEPTHS_DIFFER,         // paths meet with different items (offset: where they meet)
        WITH_BLOCK_MISMATCH,   // a "popenv" without its with-block's record on top
        TRY_HANDLER_UNKNOWN,   // a try hook whose handler offsets are not constants
        TRY_HANDLER_OUTSIDE,   // a try hook whose handler offset is no instruction of the code
        TOO_DEEP,              // more items than any script's stack may hold
        TOO_INTRICATE,         // more stack shapes than the check follows
        FORMS_DIFFER,          // another code of the same bytecode reads an instruction otherwise
    } kind = NONE;
    int32_t offset = 0; // byte offset of the instruction at fault
};

// Makes sure the buffer has its arrays. False, with the fault, when the bytecode fails its checks
// (the buffer is then left without arrays).
bool VM_PredecodeBuffer(VMBuffer* buffer, PredecodeFault* fault = nullptr);

// Makes the buffer ready to run from byte `start`: its arrays, and the stack check along every
// path from there (stack_check.h), whose greatest depth becomes the buffer's `m_stackDepth` and
// whose layouts its `m_stackLayouts`. False, with the fault, when either fails; the code must not
// run then.
bool VM_PrepareCode(VMBuffer* buffer, int32_t start, PredecodeFault* fault = nullptr);

// The same for a code entry, raising the runtime error "Damaged code in NAME: ..." when its code
// fails (in the frame, when one is given). False when the code cannot run, which the caller sees
// only while errors are captured.
bool VM_PrepareCodeOrReport(CCode* code, VMFrame* frame);

// What a fault says, as a format whose one %d is the fault's offset ("the instruction at %d takes
// more from the stack than it holds").
const char* VM_PredecodeFaultText(PredecodeFault::Kind kind);

// Entries in the pre-decode cache: one per bytecode address whose arrays some buffer holds.
int32_t VM_PredecodeCacheCount();

// The handler the pre-decoder chooses for an instruction word (its operand follows the word).
VMHandler VM_ChooseHandler(uint32_t word, const uint8_t* operand);

// The handler array built for a bytecode address, or null when none is; breakpoints put the
// break handler in place of the instruction they cover while they are armed.
VMHandler* VM_PredecodedHandlers(const uint8_t* bytecode);
