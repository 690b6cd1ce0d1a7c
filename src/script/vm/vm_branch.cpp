// "b", "bt" and "bf". Branch targets were checked when the code was pre-decoded: each lands on
// an instruction or on the end of the code.
#include "script/script_hooks.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/debug_step.h"
#include "script/vm/step_budget.h"
#include "script/vm/vm_handlers.h"

namespace {

// Every 4096th branch instruction executed pumps the window messages, so that a long script loop
// keeps the window responsive, and serves the debugger when it is due, so that it stays reachable.
inline void CountBranch() {
    const bool pumps = VM_BranchPumpsNext();
    ++g_VM.BranchCounter;
    if (pumps) {
        if (void (*pump)() = ScriptHooks_Get().serviceMessages) pump();
        VM_DebugServeIfDue();
    }
}

inline void Jump(uint32_t word, VMFrame* frame) {
    if (VM_BranchOffset(word) <= 0) KESTLE_SPEND_STEP(frame); // a loop: the fuzz build's step budget
    frame->pc = frame->currentPc + 4 * VM_BranchOffset(word);
    frame->instructionIndex = frame->buffer->m_wordMap[frame->pc / 4];
}

} // namespace

uint8_t* DoBranch(uint32_t word, uint8_t* stack, uint8_t*, VMFrame* frame) {
    CountBranch();
    Jump(word, frame);
    return stack;
}

uint8_t* DoBranchTrue(uint32_t word, uint8_t* stack, uint8_t*, VMFrame* frame) {
    CountBranch();
    if (VM_Load<int32_t>(stack) != 0) Jump(word, frame);
    return stack + 4;
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* stack, uint8_t*, VMFrame* frame) {
    CountBranch();
    if (VM_Load<int32_t>(stack) == 0) Jump(word, frame);
    return stack + 4;
}
