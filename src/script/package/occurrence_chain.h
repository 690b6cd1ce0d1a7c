#pragma once

#include <cstdint>

// Compiled code names functions and variables by name; the FUNC and VARI chunks list each name
// with a chain through every place in the bytecode that uses it. Before patching, each place's
// operand word holds the distance in bytes to the next place; patching reads that distance and
// then overwrites the word with the run-time number.
struct ChainForm {
    const char* what;       // "function" or "variable", for messages
    uint32_t operandAt;     // bytes from a chain position to the word that is patched (0 or 4)
    uint32_t distanceBits;  // the distance is the word's low bits, sign-extended: 32, 29 or 28
    uint32_t keepMask;      // bits of the word that patching leaves as they were
};

// FUNC: the whole word is the distance and becomes the function index. The newer layout's
// chain runs through the operand words, the older one through the call instructions.
inline constexpr ChainForm kFunctionChain{"function", 0, 32, 0};
inline constexpr ChainForm kOldFunctionChain{"function", 4, 32, 0};
// VARI: chains run through the instructions; the low 27 bits of the operand become the
// variable id and bits 27 to 31 stay.
inline constexpr ChainForm kVariableChain{"variable", 4, 28, 0xF8000000u};
inline constexpr ChainForm kOldVariableChain{"variable", 4, 29, 0xF8000000u};

// Walks `count` places from image offset `first` and writes `value` into each (`form` one of the
// four forms above). Every place must
// lie 4-aligned inside the CODE chunk's body with the patched word, and a chain cannot have more
// places than CODE has words; otherwise the load fails with "Error on load" and the reason, and
// nothing outside CODE has been written.
bool Chain_Patch(const ChainForm& form, const char* name, uint32_t first, uint32_t count, uint32_t value);

// The distance held by an operand word before patching.
int64_t Chain_Distance(const ChainForm& form, uint32_t word);
