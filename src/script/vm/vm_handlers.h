#pragma once

#include <cstdint>

#include "script/vm/vm_buffer.h"

// Every instruction handler has one form: (instruction word, stack pointer, address of the
// instruction's first operand word, frame) -> new stack pointer. The loop has already moved the
// frame's pc past the word and its operand. A handler that consumes items and pushes a result
// returns the address of the result, which ends where its deepest operand ended.

// The table the debug loop dispatches through, indexed by bits 28-24 of the word. The fast loop
// uses the pre-decoded array instead, which holds these and a few specialised handlers.
extern const VMHandler VM_HandlerTable[32];

// Constants, discarding and duplicating. "popz" also hands every word of 0xFF000000 or more (the
// "break" family) to `VM_Break`.
uint8_t* DoPush(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoPushImmediate(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoPopNull(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoDup(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);

// Variables: the variable form of "push" and "pushv" (which `DoPush` hands on), the direct pushes
// of a local, a global and a built-in variable, and "pop"/"popv" with their delete and swap forms.
uint8_t* VM_PushVariable(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoPushLocal(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoPushGlobal(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoPushBuiltin(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoPop(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
// "push" and "pop" of a variable of self named in the word, without an index (the commonest
// reads and writes of an object's event code): an instance's built-in variable straight through
// its getter or setter, a plain value the object holds itself straight from its slot. Whatever
// else they meet goes to `VM_PushVariable` and `DoPop` before anything has happened.
uint8_t* DoPushSelf(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoPopSelf(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
// "push" of a global variable named in the word, without an index (`global.frame` read in a
// loop): a value that holds no reference straight from the global object's slot; whatever else it
// meets goes to `VM_PushVariable` before anything has happened.
uint8_t* DoPushGlobalVariable(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
// "pop" of a variable into an element of self's variable named in the word, its index on the stack
// (`alarm[0] = v`): into an instance's built-in variable straight through its setter, as the
// general store calls it, for a value that holds no reference. Whatever else it meets goes to
// `DoPop` before anything has happened.
uint8_t* DoPopSelfElement(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
// "push" and "pop" of a member of the value on the stack, named in the word, without an index
// (a compiler's "p.x" and "p.x = v"): on a struct that holds the member as a plain value, the value
// read or written straight in its slot. Whatever else they meet (an instance, an accessor, a
// reference on either side, a member not there yet) goes to `VM_PushVariable` and `DoPop` before
// anything has happened.
uint8_t* DoPushTargetMember(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoPopTargetMember(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);

// With-blocks.
uint8_t* DoPushEnv(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoPopEnv(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);

// The "break" family (reached through "popz"); the pc is already past the word.
uint8_t* VM_Break(uint32_t word, uint8_t* stack, VMFrame* frame);

// Conversion, and its specialised form for an int32 into a variable without a subcode.
uint8_t* DoConv(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoConvInt32ToVariable(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);

// The operators: arithmetic, bit operations and shifts, negation and complement, comparison.
uint8_t* DoMul(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoDiv(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoRem(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoMod(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoAdd(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoSub(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoAnd(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoOr(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoXor(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoNeg(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoNot(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoShl(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoShr(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoSet(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);

// Branches.
uint8_t* DoBranch(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoBranchTrue(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoBranchFalse(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);

// Calls and returns, and the direct calls the pre-decoder installs for calls by a constant index.
uint8_t* DoCall(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* VM_CallBuiltin(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* VM_CallScriptDirect(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoRet(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
uint8_t* DoExit(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);

// The store into a local that the pre-decoder installs for "pop" with both types variable and
// selector local.
uint8_t* DoPopToLocal(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);
