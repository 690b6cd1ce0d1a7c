#pragma once

#include "script/vm/vm_frame.h"

// Releasing the operands of code that an error abandons. The operand stack holds typed items
// without tags, so what each level of the activation still holds is worked out from its code: the
// items on the stack before an instruction follow from the instructions on every path to it. A
// level's items are released only when that layout is known and fills the level's part of the
// chunk exactly; anything else (code whose paths disagree, an item of a width the code does not
// fix, a stack that moved during the failing instruction) is left as it is, which costs memory
// but never a release of what is not there.
//
// The innermost level's failing instruction is left out: its handler owns its operands (and
// releases them itself where it can). Every pending script call's caller is released from the
// items below the call's arguments; the arguments go with the call (`VM_Return`).

// Releases the items of every level of the frame's activation; the frame still describes the
// innermost call, its `failedStack` the stack pointer as the failing instruction began.
void VM_ReleaseOperands(VMFrame* frame);
