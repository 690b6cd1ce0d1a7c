#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/shaders/dxbc_container.h"
#include "graphics/shaders/dxbc_instructions.h"

// A program's token stream as the translation reads it before vkd3d-shader does. vkd3d-shader 1.2
// takes the stream on trust (a failed assertion of it ends the process; it reads an opcode's low
// byte and a declaration by its form, not its length), so every instruction is checked first: its
// opcode the format's, its operands as many as its form has, each of a kind and size its place
// takes, registers declared (temporaries within their count; textures, samplers, constant buffers
// and input and output components once each) and within the stage's counts, indexed by a register
// only where the library implements it; declarations exactly their form's length, of known kinds
// and system values; ifs, loops and switches nested, nothing between a switch and its first case;
// the signatures' component types known.
// Refused instructions stop the translation, naming the instruction and why; the GLSL version and
// extensions the others need are gathered; and the forms vkd3d-shader 1.2 translates wrongly are
// turned into forms of the same meaning that it gets right (an unconditional jump before the end
// of its block, umad and the low half of umul, firstbit_hi and firstbit_shi of zero, resinfo's
// reciprocal and sampleinfo's integer results, swapc of two masks, mov's whole swizzle under a
// narrower mask, a break out of a switch on a condition, a switch's last case running into its
// end), with two more temporaries where a form needs them.

struct DxbcStreamNeeds {
    uint16_t glsl = 330;                               // the greatest version an instruction needs
    std::vector<const DxbcInstruction*> beyond330;     // the instructions needing more, each once
    std::vector<const DxbcInstruction*> libraryFaults; // held instructions the library gets wrong
    // A pixel program's inputs: the interpolation mode (as dcl_input_ps has it) of input register
    // i, 0 where none is declared.
    std::vector<uint8_t> interpolation;
};

// The longest token stream translated, in words (256 KiB), many times what a compiler writes for
// the largest programs. The cost grows faster than the length: a release build spends 0.15 s and
// 35 MB translating a stream this long of arithmetic, and llvmpipe 0.35 s and 75 MB more compiling
// its GLSL; four times as long costs 0.75 s and 155 MB, then 2.3 s and 315 MB.
constexpr uint32_t kDxbcStreamWordsMost = 1u << 16;

// Reads the stream of the container `bytes` (read by Dxbc_Read into `program`), of shader model
// 4.0, 4.1 or 5.0, no longer than kDxbcStreamWordsMost, in a container holding one of each part.
// A container whose stream was rewritten is written whole into `rewritten`, sealed; it is left
// empty when the container stands as it is. False, with why in `message`, for a refused
// instruction or a stream or container the checks refuse.
bool DxbcStream_Prepare(const uint8_t* bytes, const DxbcProgram& program, std::vector<uint8_t>* rewritten,
                        DxbcStreamNeeds* needs, std::string* message);
