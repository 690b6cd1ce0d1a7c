#pragma once

// The loop's calls and returns: the call sites it learns, the slots it pushes and pops, the
// profiled call and the test that a frame's program runs under the forms' stamp; apart from the
// loop so that its body reads as its ops. (Included by register_loop.cpp alone: what it defines
// is that unit's own.)

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/profiler.h"
#include "script/calls/access_state.h"
#include "script/calls/scripts.h"
#include "script/values/value.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/call_sites.h"
#include "script/vm/calls/vm_call_entry.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/register/loop_state.h"
#include "script/vm/register/register_loop.h"
#include "script/vm/register/register_program.h"
#include "script/vm/register_steps.h"
#include "script/vm/step_budget.h"
#include "script/vm/vm_buffer.h"

namespace {

// The callee's `count` locals' slots, unset, pushed on the locals stack at its top `top` (the call
// checked that the stack is taken and has room). Inline, unlike VM_PushLocalSlotsAtTop, which the
// loop would call out to, keeping its registers across the call: a script keeps few locals, one
// the commonest.
[[gnu::always_inline]] inline RValue* LoopPushSlots(int32_t top, int32_t count) {
    RValue* const slots = g_VM.LocalStack + top;
    if (__builtin_expect(count == 1, 1)) {
#if defined(__SSE2__)
        // (Unset in one store of 16 bytes: its value and flags zero, its kind's word.)
        static_assert(offsetof(RValue, kind) == 12 && sizeof(RValue) == 16, "an unset value's kind in its last word");
        _mm_storeu_si128(reinterpret_cast<__m128i*>(slots), _mm_set_epi32(static_cast<int>(KIND_UNSET), 0, 0, 0));
#else
        RValue_InitUnset(&slots[0]);
#endif
    } else {
        for (int32_t i = 0; i < count; ++i) RValue_InitUnset(&slots[i]);
    }
    g_VM.LocalStackTop = top + count;
    return slots;
}

// Whether the innermost call (`header`'s) is a plain short or slot call's that opened no try block,
// which the loop returns from as it does from the others VM_IsQuickReturn lets through.
[[gnu::always_inline]] inline bool LoopPlainReturn(const VMCallHeader* header) {
    return VM_IsPlainSlotReturn(header) || VM_IsPlainShortReturn(header);
}

// A kept return point's way (the marker its call wrote): a short or a slot call's, plain or not.
// (Its bits: a plain call's, a slot call's.)
enum LoopReturnWay : uintptr_t {
    LOOP_RETURN_SHORT = 0,
    LOOP_RETURN_PLAIN = 1,
    LOOP_RETURN_SLOT = 2,
    LOOP_RETURN_PLAIN_SHORT = LOOP_RETURN_PLAIN,
    LOOP_RETURN_PLAIN_SLOT = LOOP_RETURN_SLOT | LOOP_RETURN_PLAIN,
};
// (A short call's way and marker are worked out from the callee's flag, plain or not, by adding it.)
static_assert(kShortPlainCallMarker == kShortCallMarker + 2 &&
                  LOOP_RETURN_PLAIN_SHORT == (LOOP_RETURN_SHORT | LOOP_RETURN_PLAIN),
              "a plain short call's marker two above the other's, its way the plain bit more");

// Whether the returning plain slot call has locals to release: a locals object made since, or
// slots that may hold a reference (VM_LeavePlainSlotCall's test). `named`: the slots' count, its
// program's (the loop has it at hand). (A single slot by the test VM_MayHoldReferences makes of
// each, one test of its kind word in memory: one that holds no number takes the way that
// releases, which finds what it holds.)
[[gnu::always_inline]] inline bool LoopSlotsToRelease(const VMFrame* frame, int32_t named) {
    const RValue* const slots = frame->slots;
    return frame->locals != nullptr || (named == 1 ? (slots[0].kind & 31u) != 0 : VM_MayHoldReferences(slots, named));
}

// VM_LeavePlainSlotCall where its locals have nothing to release (LoopSlotsToRelease is false):
// the slots are only popped. (Its note of the running instruction, for a release that may raise,
// is then not made: the loop keeps it out of the common return's way.) `locals`: the callee's
// code's declared locals, where the loop has them at hand (RegisterLoopProgram::locals).
[[gnu::always_inline]] inline uint8_t* LoopLeavePlainSlotCall(VMFrame* frame, VMCallHeader* header,
                                                             VMResumedCode& resumed, int32_t locals) {
    --frame->nestedCalls;
    --g_VM.VMCallDepth;
    VM_DropLocals(locals);
    g_VM.LocalStackTop = frame->slotBase;
    const int32_t callerBase = header->callerSlotBase;
    frame->slotBase = callerBase;
    // (The caller's locals are slots, of the stack its call took its own from: the return's store of
    // its result into one needs no test that it has any.)
    RValue* const callerSlots = g_VM.LocalStack + callerBase;
    if (callerSlots == nullptr) __builtin_unreachable();
    frame->slots = callerSlots;
    g_Access.CurrentArrayOwner = reinterpret_cast<intptr_t>(frame->self);
    return VM_ResumeCaller(frame, header, sizeof(VMCallHeader), resumed, VMNothingToNote{}, true);
}

// Fills the call op's site (RegisterCallSite) from its step's (found out first where it is not
// under the call stamp): false where that step is not found out (a callee not prepared yet, which
// the handler prepares), the call being the handler's then. The callee's program is kept where it
// runs every call of the site (built under the forms' stamp, its arguments the callee's, its locals
// in slots where it reads them); a program still to be built again is not, nor is the site stamped
// then, so that the call after its building finds it. While the profiler records calls (the step
// found no quick way then), the site finds its callee itself, as the step would with the profiler
// off, and marks its way profiled.
[[gnu::noinline]] bool LoopLearnCall(VMBuffer* buffer, const RegisterLoopOp* op, RegisterCallSite* site) {
    const int32_t index = op->instruction;
    const VMRegisterStep& step = buffer->m_registerSteps[index];
    const uint8_t* const at = buffer->m_data + op->a;
    if (step.calleeStamp != g_VM.CallStamp) VM_LearnCallSite(buffer, index, VM_ReadWord(at), at);
    if (step.calleeStamp != g_VM.CallStamp) return false;
    CCode* callee = step.callee;
    VMQuickCallFacts facts{step.calleeWay, step.calleeAt, step.calleeSlotTopLimit, step.calleeLocalsLimit};
    uint8_t profiled = 0;
    if (facts.way == kQuickCallNone && VM_ProfilingCalls()) {
        bool settled = true;
        callee = VM_QuickCalleeWhileProfiling(VM_ReadWord(at), at, &settled);
        if (!settled) {
            site->stamp = 0;
            return false;
        }
        facts = VM_QuickCallFactsOf(callee);
        if (facts.way != kQuickCallNone) {
            profiled = kLoopCallProfiled;
            RegisterLoopProgram* const program = buffer->m_registerProgram;
            RegisterProfiledCall& record = program->profiledCalls[static_cast<size_t>(op->target)];
            record.key = Profile_Key(PROFILE_CODE, static_cast<uint32_t>(callee->m_codeIndex));
            record.node = ProfileNodeCache{};
            // (Only a call whose return goes on at the op after it keeps a point.)
            if ((op->sub & kLoopResumesAfter) != 0) {
                record.closeRecord = op[1];
                record.closeRecord.kind = kLoopCloseRecord;
                record.closeRecord.target = static_cast<int32_t>(op + 1 - program->ops.data());
            }
        }
    }
    site->way = facts.way;
    site->room = facts.at.room;
    site->index = facts.at.index;
    site->callee = callee;
    site->program = nullptr;
    bool stamped = true;
    if (site->way != kQuickCallNone) {
        VMBuffer* const calleeBuffer = callee->m_bytecode;
        site->buffer = calleeBuffer;
        site->keepsArguments = calleeBuffer->m_keepsArguments;
        site->arguments = callee->m_arguments;
        site->localSlotCount = calleeBuffer->m_localSlotCount;
        site->locals = callee->m_locals;
        if (site->way == kQuickCallSlotLocals) {
            site->slotTopLimit = facts.slotTopLimit;
            site->localsLimit = facts.localsLimit;
        }
        RegisterLoopProgram* const next = calleeBuffer->m_registerProgram;
        if (next != nullptr && next->stamp != g_registerForm.stamp) {
            stamped = false;
        } else if (next != nullptr && site->arguments >= next->arguments &&
                   (!next->readsLocals || site->way == kQuickCallSlotLocals)) {
            site->program = next;
            next->locals = callee->m_locals;
            site->firstKind = RegisterArgumentsTakenKind(*next->firstOp, site->way == kQuickCallSlotLocals);
        }
        site->way |= profiled;
    }
    site->stamp = stamped ? g_VM.CallStamp : 0;
    return true;
}

// A call of the profiled site (kLoopCallProfiled) made as the loop makes its way's quick call
// (KESTLE_CALL, which found that it fits), not plain, its header marked profiled (kShortProfiledCallMarker, kSlotProfiledCallMarker), and the
// callee's record opened as the handler's call opens it: the callee's header with its return's way
// (LoopReturnWay) in its low bits (the callee's slots are the frame's); 0, with nothing changed,
// where the call is the handler's (its way's conditions not met, or the profiler stopped since).
[[gnu::always_inline]] inline uintptr_t LoopProfiledCall(VMFrame* frame, const RegisterLoopOp* op,
                                                         const RegisterCallSite* site, RegisterProfiledCall* record,
                                                         uint8_t* items) {
    const uint8_t way = site->way & static_cast<uint8_t>(~kLoopCallProfiled);
    if (!VM_ProfilingCalls()) return 0;
    if (way == kQuickCallSlotLocals) {
        if ((frame->slots == nullptr && !VM_CallerTakesSlotCall(frame)) || g_VM.LocalStack == nullptr ||
            g_VM.LocalStackTop > site->slotTopLimit || g_VM.LocalSlots > site->localsLimit)
            return 0;
    } else if (way != kQuickCallShort && (way != kQuickCallSlot || !VM_CallerTakesSlotCall(frame))) {
        return 0;
    }
    const int32_t returnPc = op->a + 8;
    frame->currentPc = op->a;
#if defined(KESTLE_STEP_BUDGET)
    frame->instructionStack = items;
    frame->pc = returnPc;
    frame->instructionIndex = op->instruction + 1;
    KESTLE_SPEND_STEP(frame);
#endif
    uint8_t* entered;
    uintptr_t leave = LOOP_RETURN_SLOT;
    if (way == kQuickCallSlotLocals) {
        const int32_t slotBase = g_VM.LocalStackTop;
        RValue* const slots = LoopPushSlots(slotBase, site->localSlotCount);
        g_VM.LocalSlots += site->locals;
        entered = VM_EnterSlotCall(frame, items, site->callee, site->buffer, site->arguments, slots, slotBase, returnPc,
                                   kSlotProfiledCallMarker);
    } else if (way == kQuickCallShort) {
        leave = LOOP_RETURN_SHORT;
        entered = VM_EnterShortCall(frame, items, site->callee, site->buffer, site->arguments, returnPc,
                                    kShortProfiledCallMarker);
    } else {
        entered = VM_EnterSlotCall(frame, items, site->callee, site->buffer, site->arguments, nullptr, -1, returnPc,
                                   kSlotProfiledCallMarker);
    }
    Profiler_BeginCached(record->key, &record->node);
    return reinterpret_cast<uintptr_t>(entered) | leave;
}

// The first of the argument moves from `head` up to `call` whose value the call may not take as
// it is (unset, or holding a reference), or `call` where there is none. (Out of the loop: only a
// call of an argument that is no number asks.)
[[gnu::noinline, gnu::cold]] const RegisterLoopOp* LoopMoveTakesNoValue(const uint8_t* const* places,
                                                                       const RegisterLoopOp* head,
                                                                       const RegisterLoopOp* call) {
    for (const RegisterLoopOp* move = head; move != call; ++move) {
        const uint32_t kind = VM_Load<uint32_t>(places[move->bKind] + move->b + 12);
        if ((kind & RVALUE_KIND_MASK) == KIND_UNSET || RValue_HoldsReference(kind)) return move;
    }
    return call;
}

// Whether the frame's call may run the program's ops of the loop's own kinds: the arguments they
// read are there, and the locals they read and write are in slots.
[[gnu::always_inline]] inline bool Runs(const RegisterLoopProgram* program, const VMFrame* frame) {
    return program->stamp == g_registerForm.stamp && frame->argumentCount >= program->arguments &&
           (!program->readsLocals || frame->slots != nullptr);
}

} // namespace
