#pragma once

// Where an op leaves the loop's own ways: its instructions run by their own fast forms or their
// handlers, a step's mark run by the slot steps' loop, and the test that a count step goes apart;
// out of the loop's body, which keeps its registers for its own ops. (Included by register_loop.cpp
// alone: what it defines is that unit's own.)

#include <cstdint>

#include "script/vm/bytecode/instruction.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/fallback_count.h"
#include "script/vm/fast_forms.h"
#include "script/vm/register/loop_state.h"
#include "script/vm/register/register_forms.h"
#include "script/vm/register/register_loop.h"
#include "script/vm/register/register_program.h"
#include "script/vm/register_steps.h"
#include "script/vm/slot_steps.h"
#include "script/vm/step_budget.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_handlers.h"

namespace {

// Whether a count step's "b" and the comparison at its target go apart, each as its own op: where
// the branch count after both pumps the window messages, or (budget) where either is a step the
// budget counts.
[[gnu::always_inline]] inline bool LoopCountApart(uint32_t branches, const RegisterLoopOp* op,
                                                   const RegisterLoopOp* ops) {
    bool apart = ((branches + 2) & 0xFFE) == 0;
#if defined(KESTLE_STEP_BUDGET)
    apart = apart || op->sub != 0 || (ops[op->target].sub & kLoopLeadsBack) != 0;
#else
    (void)op;
    (void)ops;
#endif
    return apart;
}

// A step's mark (its form in `sub`): a chain of steps of slots, or a step of slots alone (an
// element's, a member's, a string append), runs where it lies, in the slot steps' own loop
// (slot_steps.h), with the steps of slots after it, and the frame's pc, instruction index and
// current pc say where they stopped; one that takes no step, and a step not of slots alone, leave
// the frame at the instruction, where the fast loop takes the code (no op resumes there). The real
// stack, which no step of slots touches: the op's depth.
[[gnu::noinline]] uint8_t* LoopStepMark(VMFrame* frame, const VMBuffer* buffer, const RegisterLoopProgram* program,
                                        const RegisterLoopOp* op, uint8_t* base) {
    const int32_t index = op->instruction;
    const int32_t pc = program->pcOf[static_cast<size_t>(index)];
    uint8_t* const items = base - op->depth;
    frame->instructionStack = items;
    if (frame->slots != nullptr && buffer->m_registerSteps[index].slotCode != 0) {
        const VMSlotStepRun run = VM_RunSlotSteps(frame->slots, buffer->m_registerSteps, pc, index, buffer->m_size);
        if (run.ran) {
            ++g_registerForm.counts.chains;
            frame->pc = run.pc;
            frame->instructionIndex = run.index;
            frame->currentPc = run.current;
            return items;
        }
#if defined(KESTLE_COUNT_FALLBACKS)
        // The ops after the mark run the step's instructions: counted as the fast loop counts a
        // step of its own not taken on operands it takes.
        if (op->sub != FAST_STEP_CHAIN) VM_NoteFallback(frame, index, pc, items);
#endif
    }
    frame->pc = pc;
    frame->instructionIndex = index;
    frame->currentPc = pc;
    return items;
}

// A handler op's instruction (a pair's two, its form in `sub`) by its own fast form on the real
// stack, the frame's pc, index and instruction stack noted first as for its handler: the stack it
// leaves, or null where the form would call the handler. (Out of the loop: it keeps the loop's
// registers for its own ops.)
[[gnu::always_inline]] inline uint8_t* LoopFormOf(VMFrame* frame, const VMBuffer* buffer, const RegisterLoopProgram* program,
                                                  const RegisterLoopOp* op, uint8_t* base, uint8_t form) {
    const int32_t index = op->instruction;
    const int32_t pc = program->pcOf[static_cast<size_t>(op->resume)];
    const uint32_t word = VM_ReadWord(buffer->m_data + pc);
    uint8_t* const items = base - op->depth;
    frame->currentPc = pc;
    frame->pc = program->pcOf[static_cast<size_t>(index) + 1];
    frame->instructionIndex = index + 1;
    frame->instructionStack = items;
    return VM_RunOwnForm(frame, form, word, pc, items);
}

// A handler op's instruction by `handler`, called as the fast loop calls a handler, the frame's
// pc, index and instruction stack noted first: the stack it leaves.
[[gnu::always_inline]] inline uint8_t* LoopHandlerCall(VMFrame* frame, const VMBuffer* buffer, const RegisterLoopOp* op,
                                                      uint8_t* base, VMHandler handler) {
    uint8_t* const items = base - op->depth;
    frame->currentPc = op->a;
    frame->pc = op->b;
    frame->instructionIndex = op->instruction + 1;
    frame->instructionStack = items;
#if defined(KESTLE_COUNT_FALLBACKS)
    VM_NoteFallback(frame, op->instruction, op->a, items);
#endif
    const uint8_t* const at = buffer->m_data + op->a;
    return handler(VM_ReadWord(at), items, const_cast<uint8_t*>(at + 4), frame);
}

// A self update's op (kLoopSelfUpdate): the step taken as the fast loop takes it, or false,
// with nothing changed, where the ops after it are to run its instructions.
[[gnu::noinline]] bool LoopSelfUpdate(VMFrame* frame, const VMBuffer* buffer, const RegisterLoopOp* op, uint8_t* base) {
    const VMRegisterStep& step = buffer->m_registerSteps[op->instruction];
    uint8_t* const items = base - op->depth;
    frame->instructionStack = items; // (the variable's store marks what the change touches)
    if (op->sub == FAST_SELF_FIELD_STEP ? SelfFieldUpdate(frame, step, op->a) : SelfVariableUpdate(frame, step)) return true;
#if defined(KESTLE_COUNT_FALLBACKS)
    // (Counted as the fast loop counts its step not taken.)
    VM_NoteFallback(frame, op->instruction, op->a, items);
#endif
    return false;
}

// An op of one instruction (a push's move, a store) whose operands its own way does not take (a
// string, say), by the instruction's own fast form on the real stack, as LoopOwnForm runs it; null
// where that form would call the handler, or the op stands for more than its instruction.
[[gnu::noinline]] uint8_t* LoopInstructionForm(VMFrame* frame, const VMBuffer* buffer, const RegisterLoopProgram* program,
                                               const RegisterLoopOp* op, uint8_t* base) {
    if (op->resume != op->instruction) return nullptr;
    return LoopFormOf(frame, buffer, program, op, base, program->own[static_cast<size_t>(op->instruction)]);
}

[[gnu::noinline]] uint8_t* LoopOwnForm(VMFrame* frame, const VMBuffer* buffer, const RegisterLoopProgram* program,
                                       const RegisterLoopOp* op, uint8_t* base) {
    if (VM_RegisterStepMark(op->sub)) return LoopStepMark(frame, buffer, program, op, base);
    return LoopFormOf(frame, buffer, program, op, base, op->sub != 0 ? op->sub : program->own[static_cast<size_t>(op->instruction)]);
}

// The instructions an op stands for from its first, on the real stack `items` (its depth), each
// by its own fast form where that takes it, as the fast loop would run it, by its handler only
// where that form would call it; until the op's last is done or the code goes on elsewhere (a
// branch, a call, a return). The stack it leaves; the frame says where the code goes on.
[[gnu::noinline]] uint8_t* LoopSlowRun(VMFrame* frame, const VMBuffer* buffer, const RegisterLoopProgram* program,
                                       const RegisterLoopOp* op, uint8_t* items) {
    VMHandler* const handlers = buffer->m_handlers;
    const int32_t* const pcOf = program->pcOf.data();
    const uint8_t* const code = buffer->m_data;
    const uint8_t* const own = program->own.data();
    for (int32_t i = op->resume;; ++i) {
        const int32_t pc = pcOf[i];
        const uint32_t word = VM_ReadWord(code + pc);
        frame->currentPc = pc;
        frame->pc = pc + static_cast<int32_t>(VM_InstructionLength(word));
        frame->instructionIndex = i + 1;
        frame->instructionStack = items;
        if (uint8_t* const moved = VM_RunOwnForm(frame, own[i], word, pc, items)) {
            items = moved;
        } else {
#if defined(KESTLE_COUNT_FALLBACKS)
            VM_NoteFallback(frame, i, pc, items);
#endif
            items = handlers[i](word, items, const_cast<uint8_t*>(code + pc + 4), frame);
        }
        if (i == op->instruction || frame->pc != pcOf[i + 1] || frame->buffer != buffer) return items;
    }
}

} // namespace
