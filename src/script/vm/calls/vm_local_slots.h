#pragma once

#include <cstdint>

#include "script/values/value.h"
#include "script/vm/calls/vm_frame.h"

class CVObjectBase;

// A script call's locals live in slots of the locals stack, not in a "Locals" object, for as long
// as nothing asks for them by name. The pre-decoder numbers the locals that a bytecode's "push.l",
// its general reads of a local ("push.v local.a", of an element too) and its stores into a local
// (of an element too) name: its slot map, per operand word, and its id per slot. A local holding
// an array keeps its slot like any other, but for the two accesses that may copy a shared array
// (a read that starts an element write, a write into a shared array's element): they ask for the
// object, below, as they write the copy against it. A call whose locals would have been an object
// of its own takes that many slots from the stack instead, and gives them back (their values
// released) when it returns.
//
// Whatever reads or writes a call's locals otherwise (the general variable instructions, the scope
// chain, the debugger, code that hands the locals to a function it makes) asks `VM_FrameLocals`,
// which makes the object the call would have had from the start, moves the slots' values into it
// and lets the call keep its locals there until it returns. Everything seen through the object is
// then as it would have been: the object is made only when something needs it.
//
// The stack is one stack chunk, taken when the first activation needs it and given back when the
// outermost one ends; a call that finds no room in it keeps its locals in an object.

inline constexpr int32_t VM_LOCAL_STACK_SLOTS = 0x8000 / 16;
static_assert(VM_LOCAL_STACK_SLOTS <= INT16_MAX, "a call header's callerSlotBase holds any place of the locals stack");

// Where a call of no slots stands while the locals stack has not been taken (it is never read).
RValue* VM_NoLocalSlots();

// Takes the locals stack's chunk (the first slots pushed while any activation runs).
RValue* VM_TakeLocalStack();

// The slots for a call of `count` locals, unset, pushed on the locals stack, which is taken and
// has room for them (the fast loop's call checks both first).
inline RValue* VM_PushLocalSlotsAtTop(int32_t count) {
    RValue* slots = g_VM.LocalStack + g_VM.LocalStackTop;
    // (A script's few locals cleared without a loop's set-up; one, the commonest, with one test.)
    if (count == 1) {
        RValue_InitUnset(&slots[0]);
        ++g_VM.LocalStackTop;
        return slots;
    }
    switch (count) {
    case 3: RValue_InitUnset(&slots[2]); [[fallthrough]];
    case 2: RValue_InitUnset(&slots[1]); [[fallthrough]];
    case 1: RValue_InitUnset(&slots[0]); [[fallthrough]];
    case 0: break;
    default:
        for (int32_t i = 0; i < count; ++i) RValue_InitUnset(&slots[i]);
    }
    g_VM.LocalStackTop += count;
    return slots;
}

// The slots for a call of `count` locals, unset, pushed on the locals stack; null when there is no
// room. `base` receives their place. (Inline: a script call with locals pushes them.)
inline RValue* VM_PushLocalSlots(int32_t count, int32_t* base) {
    if (count > VM_LOCAL_STACK_SLOTS - g_VM.LocalStackTop) return nullptr;
    RValue* stack = g_VM.LocalStack;
    if (stack == nullptr) {
        // No slots need no stack: an event's code that names no local takes none.
        if (count == 0) {
            *base = 0;
            return VM_NoLocalSlots();
        }
        stack = VM_TakeLocalStack();
        if (stack == nullptr) return nullptr; // (out of memory, reported)
    }
    *base = g_VM.LocalStackTop;
    return VM_PushLocalSlotsAtTop(count);
}

// Releases the values of `count` slots and pops the locals stack back to `top`.
inline void VM_PopLocalSlots(RValue* slots, int32_t count, int32_t top) {
    if (slots != nullptr) {
        for (int32_t i = 0; i < count; ++i) {
            if (RValue_HoldsReference(slots[i].kind)) RValue_SetUndefined(&slots[i]);
        }
    }
    g_VM.LocalStackTop = top;
}

// The slots at a place of the locals stack.
inline RValue* VM_LocalSlotsAt(int32_t base) {
    return g_VM.LocalStack != nullptr ? g_VM.LocalStack + base : VM_NoLocalSlots();
}

// The locals stack goes back when nothing stands in it (no activation runs any more).
void VM_GiveLocalStackBack();

// The current call's locals object, made (and filled from its slots) when the call keeps its
// locals in slots; null when the call has none.
CVObjectBase* VM_FrameLocals(VMFrame* frame);

// The number of locals the running bytecode keeps in slots.
inline int32_t VM_LocalSlotCount(const VMFrame* frame) {
    return frame->buffer != nullptr ? frame->buffer->m_localSlotCount : 0;
}
