#pragma once

#include <cstdint>

#include "script/vm/calls/vm_frame.h"

// Releasing the items of code that does not run on to consume them: an error abandons every
// level of an activation, a try block's handler resumes above some of a level's items, a call's
// code ends with items it left. The operand stack holds typed items without tags, so what a
// level holds is read from the layouts the stack check kept for its code (stack_layouts.h): the
// items before each instruction, and those the instruction leaves alone. Items are released from
// their top down, a with-block's record giving back its instance list; a level whose items do not
// fill its part of the chunk exactly as its layout says (which the check rules out) is left as it
// is, which costs memory but never a release of what is not there.
//
// The innermost level's failing instruction owns its operands: its handler releases them before
// an error leaves it. Every pending script call's caller holds the items below the call's
// arguments; the arguments go with the call (`VM_Return`).

// Releases the items of every level of the frame's activation; the frame still describes the
// innermost call, its `failedStack` the stack pointer as the failing instruction began.
void VM_ReleaseOperands(VMFrame* frame);

// Brings the frame back to the level whose call header lies at `headerPosition` (a try block's),
// from the failing instruction of the innermost level: every level above it releases its items
// and returns, and that level releases its items above the part `stack` (a stack of its layouts:
// what the try hook's call left alone). Answers where those remaining items begin; null, with
// nothing released, when the level no longer holds them as they were.
uint8_t* VM_UnwindToLevel(VMFrame* frame, int32_t headerPosition, int32_t stack);

// The current call's code ends: its items from `top` to its header are released, except the top
// `keep` (0 or 1) items. They are the items before the running instruction (a "ret" or "exit"),
// or with `atEnd` those every path ends the code with.
void VM_ReleaseLevelAtEnd(VMFrame* frame, uint8_t* top, int32_t keep, bool atEnd);

// A captured error ended the innermost call where it stood (its items are left as they are): every
// call still pending returns (its arguments and locals released, the call depth brought down),
// each caller's items below the call released. Answers the stack the activation ends with.
uint8_t* VM_ReturnCapturedCalls(VMFrame* frame);

// The stack the instruction running in the frame leaves alone (below its operands); -1 when the
// frame's code has no layouts.
int32_t VM_RunningStackKept(const VMFrame* frame);
