#pragma once

#include <cstdint>

#include "script/vm/calls/vm_frame.h"

class CScript;
class CVObjectBase;

// Script calls inside an activation. A call consumes its arguments from the stack (the caller
// pushed the last one first, so argument 0 is on top) and leaves one variable item, its result,
// where the last argument was (a new item when there were none).

// Calls a script from running code: its arguments (`count` of them at `arguments`, which is the
// stack pointer) become the callee's argument area, padded with undefined up to the code's
// argument count; a `VMCallHeader` below them saves the caller; the frame switches to the callee.
// `locals` is the callee's "Locals" object when the caller made it (null: one is made, and owned,
// unless the code runs without); `localsOwned` says whether the call frees it when it returns.
// `self`, when given, is the callee's self (method values bound to a struct); the caller's self
// comes back on return. Answers the new stack pointer (the header). A script whose code has no
// bytecode runs nothing: its arguments are released and the result is undefined.
uint8_t* VM_CallScript(CScript* script, int32_t count, uint8_t* arguments, VMFrame* frame, CVObjectBase* locals,
                       CVObjectBase* self = nullptr, bool localsOwned = false);

// Returns from the innermost pending script call: restores the caller from the header, releases
// the callee's arguments and owned locals, and answers the address just above the callee's
// arguments, where the caller's stack continues. At the base header it only counts the call off
// and answers the address above the header.
uint8_t* VM_Return(VMFrame* frame);

// A new "Locals" object: a plain struct with `capacity` inline slots, all unset.
CVObjectBase* CreateLocalsObject(int32_t capacity);

// Frees a locals object that its call owned, at once.
void VM_FreeLocals(CVObjectBase* locals);

// Fatal: a call header without its marker means the VM stack is corrupt.
[[noreturn]] void VM_StackCorrupted(const VMCallHeader* header);
