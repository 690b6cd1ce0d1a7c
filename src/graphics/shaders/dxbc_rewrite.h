#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/shaders/dxbc_container.h"
#include "graphics/shaders/dxbc_instructions.h"

// A program's token stream as the translation reads it before vkd3d-shader does. Every instruction
// and operand is checked against the format and against what vkd3d-shader 1.2 takes on trust (it
// stops the process on a failed assertion): operand counts and sizes, destinations, temporaries
// within their declared count, the nesting of ifs, loops and switches, and indexing by a register
// only where the library implements it. Refused instructions stop the translation, naming the
// instruction and why; the GLSL version and extensions the others need are gathered; and the forms
// vkd3d-shader 1.2 translates wrongly are turned into forms of the same meaning that it gets right
// (an unconditional jump before the end of its block, umad and the low half of umul, firstbit_hi
// and firstbit_shi of zero, resinfo's reciprocal and sampleinfo's integer results, swapc of two
// masks), with two more temporaries where a form needs them.

struct DxbcStreamNeeds {
    uint16_t glsl = 330;                               // the greatest version an instruction needs
    std::vector<const DxbcInstruction*> beyond330;     // the instructions needing more, each once
    std::vector<const DxbcInstruction*> libraryFaults; // held instructions the library gets wrong
    // A pixel program's inputs: the interpolation mode (as dcl_input_ps has it) of input register
    // i, 0 where none is declared.
    std::vector<uint8_t> interpolation;
};

// Reads the stream of the container `bytes` (read by Dxbc_Read into `program`). A container whose
// stream was rewritten is written whole into `rewritten`, sealed; it is left empty when the
// container stands as it is. False, with why in `message`, for a refused instruction or a stream
// the checks refuse.
bool DxbcStream_Prepare(const uint8_t* bytes, const DxbcProgram& program, std::vector<uint8_t>* rewritten,
                        DxbcStreamNeeds* needs, std::string* message);
