#pragma once

#include <cstdint>
#include <string>

struct VMFrame;

// A check on the fast loop's reach, for the tests: how often an instruction the fast loop should
// run itself (a covered shape, below) reached the general handler instead, and how often an
// activation ran a code that had no fast forms at all. Only a build that defines
// KESTLE_COUNT_FALLBACKS for vm_execute.cpp and register/register_loop.cpp counts (the tests'
// copies of the fast loop and of the register loop, whose slow path counts each instruction it
// hands its handler, and the program they play packages with, tests/CMakeLists.txt); the game's
// own loops have no call to it.
//
// The record is part of the interpreter's (`g_VM.Fallbacks`) but outlives its reset, as the
// branch counter does: a played package's counts are read when the program ends, after the
// package has gone.

// The covered shapes, what the fast loop runs without the general handler and the tests hold it
// to: an instruction of a covered shape is one the pre-decoder gave a form of its own or in a run
// (vm_fast_ops.h; an armed breakpoint's word has none), met with operands of the kinds that form
// takes:
// - a constant's push ("push.i", an immediate, int32 or double operand; a double's "conv.d.v"
//   or operator after it in one step): always;
// - a local's read ("push.l", the member and element reads and the steps that start with one):
//   a local the call's slots or its locals object holds, set;
// - an argument's read (argument scope, depth 0): an argument the call has, set and holding no
//   reference;
// - these reads and constants' pushes right before a script call's, taken together as its
//   arguments' step (FAST_CALL_ARGUMENTS): under the same conditions, each;
// - the store into a local without an index: a value that is a plain one or a string over a
//   local that holds one;
// - "conv" of an int32 into a variable: always; of a variable into an int32: a number;
// - "add", "sub", "mul", "mod", "set" of two variables or of a variable and an int32 (or a
//   double constant pushed right before): numbers (no NaN in a comparison, no divisor that
//   counts as zero); "add" of a string constant to a variable: two strings with their texts,
//   joined below INT32_MAX bytes;
// - "b", "bt", "bf": all but the 4096th branch, which pumps the window messages in its handler;
// - a read or write of self's variable that is an instance's float field: self an instance (a
//   write: of a number, no rollback running);
// - an element read or write of the array a local holds, by an int32 index: in range (a write:
//   or the next element), of a value holding no reference, an array neither shared nor fixed;
// - an element update of the array a local holds by a local, an argument or a constant, its
//   index a local (FAST_ELEMENT_UPDATE_STEP: "a[i] += v" and "a[i] = a[i] + v" as one step): a
//   number index, a number element in range of an array neither shared nor fixed, a number
//   value and an operation the fast forms give;
// - an update of self's variable that is an instance's float field by a local, an argument or a
//   double constant, stored into such a field (FAST_SELF_FIELD_STEP: "x += spd", "hp = hp -
//   d"): self an instance, a number value, an operation the fast forms give, no rollback
//   running;
// - "exit" of the activation's own code with nothing on the stack; "ret" of a variable alone on
//   a script call's level.
//
// A script call by index is not counted: whether it is made without its handler is the callee's
// and the room's to decide (vm_call_entry.h). A code the fast loop enters without forms (one
// the debugger built) is counted apart, as "handler-only".

struct VMFallbackSite {
    uint32_t word = 0;  // the instruction's code word, less bits 15-0 (opcode and types)
    uint8_t form = 0;   // the fast form the pre-decoder chose for it (vm_fast_ops.h)
    uint32_t count = 0;
    int32_t pc = 0;     // where it first fell back, and in which code
    char code[64] = {};
};

struct VMFallbacks {
    static constexpr int kSites = 16;
    VMFallbackSite sites[kSites];
    int32_t siteCount = 0;
    uint32_t total = 0;    // covered instructions that reached the general handler
    uint32_t unlisted = 0; // of those, the ones past the sites' room
    // Activations whose code had no fast forms (the handlers alone ran it), and the first one.
    uint32_t handlerOnly = 0;
    char handlerOnlyCode[64] = {};
};

// Counts the instruction at `index` (byte `pc`) of the frame's code, as the fast loop hands it to
// the general handler with `stack`, where it is of a covered shape and its operands are of the
// kinds its form takes. Raises nothing.
void VM_NoteFallback(const VMFrame* frame, intptr_t index, intptr_t pc, const uint8_t* stack);

// Counts an activation of the fast loop whose code has no fast forms.
void VM_NoteHandlerOnly(const VMFrame* frame);

// Whether the instruction would have been the fast loop's own: its form (`form`, not FAST_NONE)
// takes the operands it finds (the locals, arguments, self and stack items as they stand).
bool VM_FallbackCovered(const VMFrame* frame, uint8_t form, uint32_t word, intptr_t pc, const uint8_t* stack);

// What the record holds, one line a site ("fallback add.v.v form 6 x3 in vtl_Script_a at 24"),
// after a first line "fallbacks TOTAL handler-only N".
std::string VM_FallbackReport();

// Empties the record.
void VM_ClearFallbacks();
