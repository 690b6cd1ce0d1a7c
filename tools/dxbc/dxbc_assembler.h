#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dxbc {

// Assembles a shader-model-4/5 program from assembly text of ours into a DXBC container with
// ISGN, OSGN and SHDR (model 4) or SHEX (model 5) chunks and its checksum. No RDEF is written:
// the engine's compiled-shader container carries the reflection.
//
// One statement a line; '#' or "//" starts a comment; commas between operands are optional.
//   vs_4_0 | ps_4_0 | vs_5_0 | ps_5_0          the program's type and model, first
//   isgn NAME INDEX REG [SYSVALUE]             an input signature element: isgn TEXCOORD 0 v1.xy
//   osgn NAME INDEX REG [SYSVALUE]             an output one: osgn SV_Position 0 o0.xyzw position
//   dcl_globalFlags refactoringAllowed
//   dcl_constantbuffer cbN[SIZE] [, immediateIndexed | dynamicIndexed]
//   dcl_sampler sN [, mode_default]
//   dcl_resource_texture2d (float,float,float,float) tN
//   dcl_input vN.MASK        dcl_input_ps linear|constant|linear_noperspective vN.MASK
//   dcl_input_ps_siv vN.MASK, position       dcl_output oN.MASK     dcl_output_siv oN.MASK, position
//   dcl_temps N
//   mov, mul, add, mad, dp4 (each with an optional _sat), sample, ret
//   raw WORD...                                 words put into the token stream as they stand
// Operands: rN, vN, oN with a mask (destinations) or a swizzle of one or four components
// (sources), cbN[M], tN, sN, l(a[, b, c, d]) (numbers with a point are floats, 0x words are bits),
// a leading '-' negates a source.
bool Assemble(const std::string& text, std::vector<uint8_t>* container, std::string* error);

// Writes the checksum of a container whose bytes were changed after assembly.
void Reseal(std::vector<uint8_t>* container);

} // namespace dxbc
