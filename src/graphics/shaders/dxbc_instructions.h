#pragma once

#include <cstdint>
#include <string_view>

// The instructions of the shader-model-4/5 token stream, by opcode: the name programs are written
// with, the operands an instruction (not a declaration, whose words are its own) writes and reads,
// and what the translation to GLSL makes of it: the GLSL version whose built-ins it needs (with
// the extension that gives them to a 3.30 program), or why it is refused. The geometry, hull,
// domain and compute stages' own instructions are listed as refused, since only vertex and pixel
// programs reach the translation.

struct DxbcInstruction {
    uint16_t opcode;
    const char* name;
    uint8_t destinations;
    uint8_t sources;
    uint16_t glsl;         // 330, or the least version with the built-ins it needs
    const char* extension; // what gives those built-ins to a 3.30 program (null: nothing does)
    const char* refusal;   // why it is not translated, or null
    const char* fault;     // what vkd3d-shader 1.2 is known to get wrong with it, or null
};

// The row of an opcode, or null for an opcode the format does not have.
const DxbcInstruction* DxbcInstruction_Of(uint32_t opcode);
// The row of a name, or null.
const DxbcInstruction* DxbcInstruction_Named(std::string_view name);

// Opcodes the translation reads or writes itself.
enum DxbcOpcode : uint32_t {
    kDxbcOpBreak = 2,
    kDxbcOpBreakC = 3,
    kDxbcOpCall = 4,
    kDxbcOpCallC = 5,
    kDxbcOpCase = 6,
    kDxbcOpContinue = 7,
    kDxbcOpContinueC = 8,
    kDxbcOpDefault = 10,
    kDxbcOpDiv = 14,
    kDxbcOpElse = 18,
    kDxbcOpEndIf = 21,
    kDxbcOpEndLoop = 22,
    kDxbcOpEndSwitch = 23,
    kDxbcOpFtoU = 28,
    kDxbcOpIAdd = 30,
    kDxbcOpIf = 31,
    kDxbcOpIMad = 35,
    kDxbcOpIMul = 38,
    kDxbcOpLabel = 44,
    kDxbcOpLoop = 48,
    kDxbcOpCustomData = 53,
    kDxbcOpMov = 54,
    kDxbcOpMovC = 55,
    kDxbcOpResInfo = 61,
    kDxbcOpRet = 62,
    kDxbcOpRetC = 63,
    kDxbcOpSwitch = 76,
    kDxbcOpULt = 79,
    kDxbcOpUMul = 81,
    kDxbcOpUMad = 82,
    kDxbcOpDclResource = 88,
    kDxbcOpDclConstantBuffer = 89,
    kDxbcOpDclSampler = 90,
    kDxbcOpDclInput = 95,
    kDxbcOpDclInputSgv = 96,
    kDxbcOpDclInputSiv = 97,
    kDxbcOpDclInputPs = 98,
    kDxbcOpDclInputPsSgv = 99,
    kDxbcOpDclInputPsSiv = 100,
    kDxbcOpDclOutput = 101,
    kDxbcOpDclOutputSiv = 103,
    kDxbcOpDclTemps = 104,
    kDxbcOpDclIndexableTemp = 105,
    kDxbcOpDclGlobalFlags = 106,
    kDxbcOpSampleInfo = 111,
    kDxbcOpBufInfo = 121,
    kDxbcOpFirstBitHi = 135,
    kDxbcOpFirstBitLo = 136,
    kDxbcOpFirstBitShi = 137,
    kDxbcOpSwapC = 142,
    kDxbcOpDclResourceRaw = 161,
    kDxbcOpDclResourceStructured = 162,
};

// Declared registers whose GLSL built-ins a later version gives: the sample's index, the coverage
// read and written, and inputs interpolated at each sample. Named as the declaration and its form.
extern const DxbcInstruction kDxbcSampleIndexInput;
extern const DxbcInstruction kDxbcCoverageInput;
extern const DxbcInstruction kDxbcCoverageOutput;
extern const DxbcInstruction kDxbcSampleInterpolation;
