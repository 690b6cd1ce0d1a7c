#pragma once

#include <cstdint>

#include "script/vm/calls/vm_frame.h"

struct PredecodeFault;
struct VMStackLayouts;

// The check that lets the loops trust the stack. Before a code runs, every path from its start
// is followed through its bytecode with the items its instructions push: numbers of 4 and of 8
// bytes, variables, strings, and with-block records. Each instruction must find the items it
// reads, of the kind it reads them as (a variable where it takes a variable, a string where it
// takes a string), above its call's header and above the record of the innermost with-block it
// runs in; paths that meet (at a branch target, a with-block's end, a try block's handler, the end
// of the code) must meet with the same items; and the most bytes the items ever take is the code's
// greatest depth.
// A script call and an activation make room for that depth before the code starts, so no
// instruction checks the stack as it runs, at either end, and none reads bytes of one kind as
// another (numbers as the reference a variable or a string owns).
//
// A few instructions take more or fewer items depending on a value that running code pushed: a
// variable access whose selector is popped from the stack takes a target value when it pops -9
// and a container and key when it pops -10, "pushenv" takes a target value when it pops -9, and
// a delete form pushes its result for some selectors only. The check follows the constants
// pushed for the top few items; where it knows the value it reads the instruction as the value
// says, and records per instruction whether it did. The handlers ask (VM_RunningStackForm) before
// they take such items, and give a value the check did not see its plain meaning. The try hook's
// handler offsets are followed the same way, and a try hook called from anywhere but a call the
// check followed is refused. A dup may copy items of other widths than its type's when they are
// all numbers (a variable reference's instance and index copied as one wider item): its form
// says so, and the copy takes no references.

enum VMStackForm : uint8_t {
    STACK_FORM_NONE = 0,     // nothing the check read from the stack's values
    STACK_FORM_UNKNOWN = 1,  // the selector it pops was not a known constant
    STACK_FORM_KNOWN = 2,    // the selector it pops is the constant the check saw
    STACK_FORM_TRY_HOOK = 3, // a call of the try hook whose handlers the check followed
    STACK_FORM_PLAIN_COPY = 4, // a dup whose bytes are numbers of other widths than its type's
};

// Checks the code of `count` instructions (as the pre-decoder laid them out in `wordMap`) along
// every path from the instruction at byte `start`. On success `forms` (count entries) holds each
// instruction's form, `greatestDepth` the most bytes the items take and `layouts` (when given) the
// items before each instruction, to free with VM_FreeStackLayouts (stack_layouts.h); otherwise
// `fault` says where and why.
bool VM_CheckStack(const uint8_t* code, int32_t size, const int32_t* wordMap, int32_t count, int32_t start,
                   uint8_t* forms, int32_t* greatestDepth, VMStackLayouts** layouts, PredecodeFault* fault);

// The form of the instruction the frame is running.
inline uint8_t VM_RunningStackForm(const VMFrame* frame) {
    if (frame == nullptr || frame->buffer == nullptr || frame->buffer->m_stackForms == nullptr) return STACK_FORM_NONE;
    const int32_t index = VMFrame_IndexAt(frame, frame->currentPc);
    return index >= 0 ? frame->buffer->m_stackForms[index] : static_cast<uint8_t>(STACK_FORM_NONE);
}
