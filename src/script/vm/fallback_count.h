#pragma once

#include <cstdint>
#include <string>

struct VMFrame;

// A check on the fast loop's reach, for the tests: how often an instruction the fast loop should
// run itself (a covered shape, README.md "Covered shapes") reached the general handler instead,
// and how often an activation ran a code that had no fast forms at all. Only a build that defines
// KESTLE_COUNT_FALLBACKS for vm_execute.cpp and register/register_loop.cpp counts (the tests'
// copies of the fast loop and of the register loop, whose slow path counts each instruction it
// hands its handler, and the program they play packages with, tests/CMakeLists.txt); the game's
// own loops have no call to it.
//
// The record is part of the interpreter's (`g_VM.Fallbacks`) but outlives its reset, as the
// branch counter does: a played package's counts are read when the program ends, after the
// package has gone.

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
