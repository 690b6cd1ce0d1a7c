#pragma once

#include <cstdint>

// The remote debugger's breakpoints: the word 0xFFFF0000 (a "break" with subcode 0) written over
// an instruction of loaded bytecode, with the original word kept in a table of 256 entries, of
// which the first 255 take breakpoints. A hit puts every original back, pauses for the debugger,
// runs the instruction and writes the breakpoints again. The debugger restores the originals
// before it changes the table and arms again afterwards.
//
// The fast loop runs the handlers the pre-decoder chose, not the words: arming also puts the
// break handler in the covered instruction's place in its bytecode's handler array, and
// restoring puts the instruction's own handler back, so that a breakpoint is hit whichever loop
// runs the code.

inline constexpr uint32_t BREAKPOINT_WORD = 0xFFFF0000u;
inline constexpr int32_t BREAKPOINT_ENTRIES = 256;
inline constexpr int32_t BREAKPOINT_USABLE = 255;

struct Breakpoint {
    uint32_t originalWord;
    uint8_t* address; // BREAKPOINT_FREE when the entry is free
    int32_t conditionLength;
    const uint8_t* condition; // the debugger's compiled condition, or null
    const uint8_t* bytecode;  // the start of the bytecode the address lies in
    int32_t instruction;      // the number of the covered instruction in it
};

inline uint8_t* const BREAKPOINT_FREE = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(0xFFFFFFFFu));

// While set, a hit does not write the breakpoints back.
extern bool BreakpointsSuspended;

// Every entry free; the debugger's poll counter back to 0.
void Breakpoints_Reset();
// Takes a breakpoint at the address, which must be the first word of an instruction in the
// bytecode of a loaded code entry: anything else is refused (false), as is a full table. An
// address that has a breakpoint already keeps its entry (true).
bool Breakpoint_Set(uint8_t* address, int32_t conditionLength, const uint8_t* condition);
// Frees the entry of the address; an armed one puts the instruction it covers back first.
void Breakpoint_Remove(uint8_t* address);
// Removes every breakpoint as `Breakpoint_Remove` does (a debugger that leaves takes its own).
void Breakpoints_RemoveAll();
void Breakpoints_RestoreOriginals();
void Breakpoints_Arm();
// The entry of an address among the usable ones, or null.
const Breakpoint* Breakpoint_Find(const uint8_t* address);
// The instruction word at an address as the code was written: under an armed breakpoint, the word
// it covers. The pre-decoder and the stack check read code through this, so that code they first
// meet while breakpoints are armed is laid out and checked as written.
uint32_t Breakpoint_CodeWord(const uint8_t* address);
