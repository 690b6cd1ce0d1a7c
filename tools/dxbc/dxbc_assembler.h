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
//   vs_4_0 | vs_4_1 | vs_5_0 | ps_4_0 | ps_4_1 | ps_5_0   the program's type and model, first
//   isgn NAME INDEX REG [SYSVALUE]             an input signature element: isgn TEXCOORD 0 v1.xy
//   osgn NAME INDEX REG [SYSVALUE]             an output one: osgn SV_Position 0 o0.xyzw position
//   raw WORD...                                words put into the token stream as they stand
//   chunk TAG ... end_chunk                    a chunk of its own before the program's three, in
//       the order written: a token stream (SHDR, SHEX) of a program name and its statements, or a
//       signature (ISGN, ISG1, OSGN, OSG1, OSG5) of isgn or osgn lines in that tag's element layout
//       (OSG5's elements lead with a stream index, ISG1's and OSG1's also end with a precision).
//       A container with two of one kind is what the engine refuses: its tests write them so.
// Instructions are written by their names (graphics/shaders/dxbc_instructions.cpp), destinations
// first, with these suffixes: _sat; _z or _nz (the test of if, breakc, continuec, retc, discard,
// callc); _uint or _rcpFloat (resinfo, sampleinfo); _aoffimmi(U,V,W) (a sample's or load's texel
// offset). Operands:
//   rN vN oN tN sN uN with a mask (destinations) or a swizzle of one or four components (sources);
//   cbN[I] xN[I] icb[I], and v[I] o[I] in an index range, where I is a number, rN.c or rN.c + NUMBER;
//   l(a[, b, c, d]) (numbers with a point are floats, 0x words are bits, -0x words negative);
//   null, oDepth, oDepthGE, oDepthLE, oMask, vCoverage, rasterizer; labelN for a subroutine;
//   fbN, ftN, fpN[I][J] for class linkage; a leading '-' negates a source, |...| takes its size.
// Declarations:
//   dcl_globalFlags FLAG [| FLAG...]   (refactoringAllowed, enableDoublePrecisionFloatOps,
//                                       forceEarlyDepthStencil, enableRawAndStructuredBuffers,
//                                       enable11_1DoubleExtensions)
//   dcl_constantbuffer cbN[SIZE] [, immediateIndexed | dynamicIndexed]
//   dcl_sampler sN [, mode_default | mode_comparison | mode_mono]
//   dcl_resource_DIM (T,T,T,T) tN      DIM: buffer texture1d texture2d texture2dms(SAMPLES) texture3d
//                                      texturecube texture1darray texture2darray
//                                      texture2dmsarray(SAMPLES) texturecubearray; T: float unorm
//                                      snorm sint uint
//   dcl_resource_raw tN                dcl_resource_structured tN, STRIDE
//   dcl_uav_typed_DIM (T,T,T,T) uN     dcl_uav_raw uN     dcl_uav_structured[_opc] uN, STRIDE
//   dcl_input vN.MASK | vCoverage      dcl_input_sgv|dcl_input_siv vN.MASK, SYSVALUE
//   dcl_input_ps MODE vN.MASK          dcl_input_ps_sgv|dcl_input_ps_siv [MODE] vN.MASK, SYSVALUE
//       MODE: constant linear linear_centroid linear_noperspective linear_noperspective_centroid
//             linear_sample linear_noperspective_sample
//   dcl_output oN.MASK | oDepth | oDepthGE | oDepthLE | oMask      dcl_output_siv oN.MASK, SYSVALUE
//   dcl_temps N     dcl_indexableTemp xN[SIZE], COMPONENTS     dcl_indexrange vN.MASK COUNT
//   dcl_immediateConstantBuffer l(a, b, c, d)...
//   dcl_function_body fbN   dcl_function_table ftN fbK...   dcl_interface fpN[ARRAY][CALLS] ftK...
//   fcall fpN[I][J] BODY
//   SYSVALUE: position clip_distance cull_distance render_target_array_index viewport_array_index
//             vertex_id primitive_id instance_id is_front_face sample_index
bool Assemble(const std::string& text, std::vector<uint8_t>* container, std::string* error);

// Writes the checksum of a container whose bytes were changed after assembly.
void Reseal(std::vector<uint8_t>* container);

} // namespace dxbc
