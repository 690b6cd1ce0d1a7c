/*
 * Holds a table of small Direct3D assembly programs, one per row, and checks what each draws on a
 * 4 x 4 OpenGL target, or how it is refused. RowProgram wraps a row's lines in a complete vertex
 * or pixel program, and PackageSource joins these into one package text in table order, so the row
 * index i is also the shader index the test asks for. The test loads that package once and then
 * walks the table: a row expected to be refused has its error text checked, while the others draw
 * a full quad over a marker colour and are read back. Mismatch turns a row's expectation into
 * bytes and compares the pixels with it, allowing one step per channel.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/textures/texture_table.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shaders.h"
#include "graphics/textures/texture_create.h"
#include "support/call_builtin.h"
#include "support/gl_package_fixture.h"
#include "support/package_fixture.h"

namespace {
namespace instructions_gl {

// What a row's fixture is expected to do: draw a known colour over the whole target, draw the
// texture's own texels, draw something the device decides, draw nothing; or be refused by the
// translation's own rule, or by a library (vkd3d-shader, the validator, SPIRV-Cross, the driver).
enum class Outcome { Floats, Bytes, Image, Drawn, Discarded, Rule, Library };

struct Expect {
    // Decides which of the other fields are read: the channels for Floats and Bytes, the message
    // for Library. The remaining outcomes need neither, and their constants leave both empty.
    Outcome outcome;
    // Kept in the range that fits a byte once scaled, since Mismatch packs the rounded values side
    // by side without clamping them.
    float channels[4];   // Floats: red, green, blue, alpha in 0 to 1; Bytes: 0 to 255
    // Kept as a bare pointer and not copied, so it has to outlive the table; the rows pass string
    // literals.
    const char* message; // Library: a part of the shader's error text
};

// The defaults match the value r0 starts with, (0, 0, 0, 1), so a row that writes r0.x alone names
// one number. Floats(0.5f) therefore expects the pixel (128, 0, 0, 255), and a stray write to
// green or blue makes the row fail.
constexpr Expect Floats(float r, float g = 0, float b = 0, float a = 1) { return {Outcome::Floats, {r, g, b, a}, ""}; }
// As with Floats, the defaults follow the start of r0, here the integers (0, 0, 0, 255). Bytes(17,
// 34) expects the pixel (17, 34, 0, 255).
constexpr Expect Bytes(float r, float g = 0, float b = 0, float a = 255) { return {Outcome::Bytes, {r, g, b, a}, ""}; }
// Texel i of the texture the fixtures read, as floats.
constexpr Expect Texel(int i) {
    // Has to stay in step with the formula that fills the texture in the test. Dividing by 255
    // here is undone by the scaling in Mismatch, so Texel(9) comes back as (144, 138, 83, 255).
    // For i from 0 to 15 the channels stay within a byte: the last texel is (240, 60, 125).
    return Floats(static_cast<float>(16 * i) / 255, static_cast<float>(255 - 13 * i) / 255,
                  static_cast<float>(7 * i + 20) / 255, 1);
}
// Compares pixel p with texel p, which works because the target and the texture are both 4 x 4.
constexpr Expect kImage{Outcome::Image, {}, ""};
// Reads from a texture of a kind no game can bind (a comparison or multisampled one, a buffer): the
// program is taken and draws; what it reads is the device's.
constexpr Expect kDrawn{Outcome::Drawn, {}, ""};
// Expects the target to be left as it was cleared, so each pixel must still hold the marker
// colour.
constexpr Expect kDiscarded{Outcome::Discarded, {}, ""};
// Carries no message, because the text to look for is built from the row's instruction name.
constexpr Expect kRule{Outcome::Rule, {}, ""};
// The part may stand anywhere in the error text. The test also looks for the row's instruction
// name there, so a library error about another instruction does not satisfy the row.
constexpr Expect Library(const char* part) { return {Outcome::Library, {}, part}; }

// One fixture: the instruction it holds, its program's model, its declarations and its body. A
// pixel fixture starts with r0 = (0, 0, 0, 1) when it expects floats, (0, 0, 0, 255) otherwise,
// and its r0 is its colour (floats as they stand, integers divided by 255); a vertex fixture does
// the same into a varying its pixel program draws. `after` follows the program's ret (subroutines).
struct Row {
    // Spelled as the error text spells it, since refused rows search for this name. It is the base
    // name where the body uses a variant: the rows for sample_aoffimmi and resinfo_uint are named
    // sample and resinfo. For rows that draw, it only labels failures.
    const char* instruction;
    // Becomes the first line of the assembly text. Its first letter also picks the stage: "vs_4_0"
    // makes a vertex row, and anything not starting with v is treated as a pixel row.
    const char* program;
    // Lines placed straight after the fixed signature lines of a pixel program, which is why a row
    // can add its own isgn and osgn lines here ahead of its dcl lines. Registers that RowProgram
    // already declares, such as v1 and o0 in a pixel program, must not be declared again. An empty
    // string adds no line.
    const char* declarations;
    // Has r0 to r5 to work with, as the wrapper declares six temporaries. The result must be
    // brought into a range the target can show. The log row gets (1, -1) from 2.0 and 0.5, then
    // scales by 0.25 and adds 0.5 to reach (0.75, 0.25); the imul row gets -63 and negates it to
    // 63; the firstbit rows add 2 to the -1 that stands for no bit found, giving 1.
    const char* body;
    // Besides the check itself, this picks how r0 starts and how it is written out: a Bytes row
    // works in integers, a row with any other outcome in floats.
    Expect expect;
    // Left empty by rows without subroutines, which can then omit it from their initialiser.
    const char* after = "";
};

// The texture the fixtures read at t0 is 4 x 4, texel i (= 4y + x) being (16i, 255 - 13i, 7i + 20,
// 255); sampler s0 reads it; u_Values (cb0, four float4) holds kValues.
constexpr float kValues[16] = {0.1f, 0.2f, 0.3f, 0.4f, 0.25f, 0.5f, 0.75f, 1.0f, 0.5f, 0.25f, 0.125f, 1.0f, 0, 1, 0, 1};

// Texel (1, 2), read at its centre, is i = 9: (144, 138, 83); texel (2, 1) is i = 6: (96, 177, 62).
const Row kRows[] = {
    // Shader model 4.0: arithmetic.
    {"add", "ps_4_0", "", "add r0.xyz, l(0.25, 0.5, 0.125, 0), l(0.25, 0.25, 0.5, 0)", Floats(0.5f, 0.75f, 0.625f)},
    {"div", "ps_4_0", "", "div r0.xyz, l(1.0, 1.0, 3.0, 0), l(2.0, 4.0, 4.0, 1.0)", Floats(0.5f, 0.25f, 0.75f)},
    {"dp2", "ps_4_0", "", "dp2 r0.x, l(0.25, 0.5, 9.0, 9.0), l(1.0, 0.5, 9.0, 9.0)", Floats(0.5f)},
    {"dp3", "ps_4_0", "", "dp3 r0.x, l(0.25, 0.25, 0.25, 9.0), l(1.0, 1.0, 1.0, 9.0)", Floats(0.75f)},
    {"dp4", "ps_4_0", "", "dp4 r0.x, l(0.125, 0.125, 0.125, 0.125), l(1.0, 1.0, 1.0, 1.0)", Floats(0.5f)},
    {"exp", "ps_4_0", "", "exp r0.xy, l(-1.0, -2.0, 0, 0)", Floats(0.5f, 0.25f)},
    {"log", "ps_4_0", "", "log r1.xy, l(2.0, 0.5, 0, 0)\nmad r0.xy, r1.xyxx, l(0.25, 0.25, 0, 0), l(0.5, 0.5, 0, 0)",
     Floats(0.75f, 0.25f)},
    {"frc", "ps_4_0", "", "frc r0.xy, l(2.75, -0.75, 0, 0)", Floats(0.75f, 0.25f)},
    {"mad", "ps_4_0", "", "mad r0.x, l(0.25), l(2.0), l(0.25)", Floats(0.75f)},
    {"min", "ps_4_0", "", "min r0.xy, l(0.25, 0.75, 0, 0), l(0.5, 0.5, 0, 0)", Floats(0.25f, 0.5f)},
    {"max", "ps_4_0", "", "max r0.xy, l(0.25, 0.75, 0, 0), l(0.5, 0.5, 0, 0)", Floats(0.5f, 0.75f)},
    {"mov", "ps_4_0", "", "mov r0.xyz, l(0.25, 0.5, 0.75, 0)", Floats(0.25f, 0.5f, 0.75f)},
    // A whole swizzle under a narrower mask writes the mask alone.
    {"mov", "ps_4_0", "", "mov r1.xyzw, l(0.25, 0.5, 0.75, 0.5)\nmov r0.xy, r1.xyzw", Floats(0.25f, 0.5f)},
    {"movc", "ps_4_0", "", "movc r0.xy, l(0xFFFFFFFF, 0x0, 0, 0), l(0.25, 0.25, 0, 0), l(0.75, 0.75, 0, 0)",
     Floats(0.25f, 0.75f)},
    {"mul", "ps_4_0", "", "mul r0.x, l(0.25), l(3.0)", Floats(0.75f)},
    {"round_ne", "ps_4_0", "",
     "round_ne r1.xyz, l(0.5, 1.5, 2.5, 0)\nadd r1.xyz, r1.xyzx, l(1.0, 1.0, 1.0, 0)\nmul r0.xyz, r1.xyzx, l(0.25, 0.25, 0.25, 0)",
     Floats(0.25f, 0.75f, 0.75f)},
    {"round_ni", "ps_4_0", "",
     "round_ni r1.xyz, l(-0.5, 1.75, 0.25, 0)\nadd r1.xyz, r1.xyzx, l(1.0, 1.0, 1.0, 0)\nmul r0.xyz, r1.xyzx, l(0.25, 0.25, 0.25, 0)",
     Floats(0, 0.5f, 0.25f)},
    {"round_pi", "ps_4_0", "",
     "round_pi r1.xyz, l(-0.5, 1.25, 0.25, 0)\nadd r1.xyz, r1.xyzx, l(1.0, 1.0, 1.0, 0)\nmul r0.xyz, r1.xyzx, l(0.25, 0.25, 0.25, 0)",
     Floats(0.25f, 0.75f, 0.5f)},
    {"round_z", "ps_4_0", "",
     "round_z r1.xyz, l(-0.5, 1.75, 0.25, 0)\nadd r1.xyz, r1.xyzx, l(1.0, 1.0, 1.0, 0)\nmul r0.xyz, r1.xyzx, l(0.25, 0.25, 0.25, 0)",
     Floats(0.25f, 0.5f, 0.25f)},
    {"rsq", "ps_4_0", "", "rsq r0.x, l(4.0)", Floats(0.5f)},
    {"sqrt", "ps_4_0", "", "sqrt r0.x, l(0.25)", Floats(0.5f)},
    {"sincos", "ps_4_0", "", "sincos r0.x, r0.y, l(0.5235987756)", Floats(0.5f, 0.8660254f)},
    {"eq", "ps_4_0", "", "eq r1.xy, l(1.0, 2.0, 0, 0), l(1.0, 3.0, 0, 0)\nand r0.xy, r1.xyxx, l(0x11, 0x22, 0, 0)", Bytes(17, 0)},
    {"ge", "ps_4_0", "", "ge r1.xy, l(1.0, 2.0, 0, 0), l(1.0, 3.0, 0, 0)\nand r0.xy, r1.xyxx, l(0x11, 0x22, 0, 0)", Bytes(17, 0)},
    {"lt", "ps_4_0", "", "lt r1.xy, l(1.0, 2.0, 0, 0), l(1.0, 3.0, 0, 0)\nand r0.xy, r1.xyxx, l(0x11, 0x22, 0, 0)", Bytes(0, 34)},
    {"ne", "ps_4_0", "", "ne r1.xy, l(1.0, 2.0, 0, 0), l(1.0, 3.0, 0, 0)\nand r0.xy, r1.xyxx, l(0x11, 0x22, 0, 0)", Bytes(0, 34)},
    // Integers.
    {"and", "ps_4_0", "", "and r0.x, l(0xF0), l(0x3C)", Bytes(48)},
    {"or", "ps_4_0", "", "or r0.x, l(0x30), l(0x0C)", Bytes(60)},
    {"xor", "ps_4_0", "", "xor r0.x, l(0xFF), l(0x0F)", Bytes(240)},
    {"not", "ps_4_0", "", "not r0.x, l(0xFFFFFF0F)", Bytes(240)},
    {"iadd", "ps_4_0", "", "iadd r0.x, l(0xC8), l(-0x50)", Bytes(120)},
    {"imad", "ps_4_0", "", "imad r1.x, l(-0x7), l(0x9), l(0x5)\nineg r0.x, r1.x", Bytes(58)},
    {"imax", "ps_4_0", "", "imax r0.x, l(-0x5), l(0x21)", Bytes(33)},
    {"imin", "ps_4_0", "", "imin r1.x, l(-0x5), l(0x21)\nineg r0.x, r1.x", Bytes(5)},
    {"imul", "ps_4_0", "", "imul null, r1.x, l(-0x7), l(0x9)\nineg r0.x, r1.x", Bytes(63)},
    {"ineg", "ps_4_0", "", "ineg r0.x, l(-0x2A)", Bytes(42)},
    {"ishl", "ps_4_0", "", "ishl r0.x, l(0x3), l(0x4)", Bytes(48)},
    {"ishr", "ps_4_0", "", "ishr r1.x, l(-0x40), l(0x2)\nineg r0.x, r1.x", Bytes(16)},
    {"ushr", "ps_4_0", "", "ushr r0.x, l(0x80000000), l(0x18)", Bytes(128)},
    {"udiv", "ps_4_0", "", "udiv r0.x, r0.y, l(0x64), l(0x7)", Bytes(14, 2)},
    {"umul", "ps_4_0", "", "umul null, r0.x, l(0x7), l(0xB)", Bytes(77)},
    {"umul", "ps_4_0", "", "umul r0.y, r0.x, l(0x7), l(0xB)", kRule},
    {"umad", "ps_4_0", "", "umad r0.x, l(0x7), l(0x8), l(0x3)", Bytes(59)},
    {"umax", "ps_4_0", "", "umax r1.x, l(0x5), l(0xFFFFFFFF)\nushr r0.x, r1.x, l(0x18)", Bytes(255)},
    {"umin", "ps_4_0", "", "umin r0.x, l(0x5), l(0xFFFFFFFF)", Bytes(5)},
    {"ieq", "ps_4_0", "", "ieq r1.xy, l(0x7, 0x7, 0, 0), l(0x7, 0x8, 0, 0)\nand r0.xy, r1.xyxx, l(0x11, 0x22, 0, 0)",
     Bytes(17, 0)},
    {"ige", "ps_4_0", "", "ige r1.xy, l(-0x1, 0x5, 0, 0), l(0x1, 0x5, 0, 0)\nand r0.xy, r1.xyxx, l(0x11, 0x22, 0, 0)",
     Bytes(0, 34)},
    {"ilt", "ps_4_0", "", "ilt r1.xy, l(-0x1, 0x5, 0, 0), l(0x1, 0x5, 0, 0)\nand r0.xy, r1.xyxx, l(0x11, 0x22, 0, 0)",
     Bytes(17, 0)},
    {"ine", "ps_4_0", "", "ine r1.xy, l(0x3, 0x4, 0, 0), l(0x4, 0x4, 0, 0)\nand r0.xy, r1.xyxx, l(0x11, 0x22, 0, 0)",
     Bytes(17, 0)},
    {"ult", "ps_4_0", "",
     "ult r1.xy, l(0x1, 0xFFFFFFFF, 0, 0), l(0xFFFFFFFF, 0x1, 0, 0)\nand r0.xy, r1.xyxx, l(0x11, 0x22, 0, 0)", Bytes(17, 0)},
    {"uge", "ps_4_0", "",
     "uge r1.xy, l(0x1, 0xFFFFFFFF, 0, 0), l(0xFFFFFFFF, 0x1, 0, 0)\nand r0.xy, r1.xyxx, l(0x11, 0x22, 0, 0)", Bytes(0, 34)},
    {"ftoi", "ps_4_0", "", "ftoi r1.xy, l(-7.75, 42.9, 0, 0)\nineg r0.x, r1.x\nmov r0.y, r1.y", Bytes(7, 42)},
    {"ftou", "ps_4_0", "", "ftou r0.x, l(200.7)", Bytes(200)},
    {"itof", "ps_4_0", "", "itof r1.x, l(-0x40)\nmul r0.x, r1.x, l(-0.0078125)", Floats(0.5f)},
    {"utof", "ps_4_0", "", "utof r1.x, l(0x80)\nmul r0.x, r1.x, l(0.00390625)", Floats(0.5f)},
    // Control flow.
    {"if", "ps_4_0", "",
     "mov r1.x, l(0x1)\nif_nz r1.x\nmov r0.x, l(0x11)\nendif\nif_z r1.x\nmov r0.y, l(0x22)\nendif", Bytes(17, 0)},
    {"else", "ps_4_0", "",
     "mov r1.x, l(0x1)\nif_z r1.x\nmov r0.x, l(0x11)\nelse\nmov r0.x, l(0x22)\nendif", Bytes(34)},
    {"endif", "ps_4_0", "",
     "mov r1.x, l(0x0)\nif_nz r1.x\nmov r0.x, l(0x11)\nendif\nmov r0.y, l(0x22)", Bytes(0, 34)},
    {"loop", "ps_4_0", "",
     "mov r1.x, l(0x0)\nloop\nuge r2.x, r1.x, l(0x5)\nbreakc_nz r2.x\niadd r0.x, r0.x, r1.x\niadd r1.x, r1.x, l(0x1)\nendloop",
     Bytes(10)},
    {"endloop", "ps_4_0", "",
     "mov r1.x, l(0x3)\nloop\nbreakc_z r1.x\niadd r0.x, r0.x, l(0x4)\niadd r1.x, r1.x, l(-0x1)\nendloop", Bytes(12)},
    {"break", "ps_4_0", "",
     "loop\niadd r0.x, r0.x, l(0x3)\nuge r2.x, r0.x, l(0x9)\nif_nz r2.x\nbreak\nendif\nendloop", Bytes(9)},
    // The loop whose body ends with its break runs once.
    {"break", "ps_4_0", "", "loop\niadd r0.x, r0.x, l(0x7)\nbreak\nendloop", Bytes(7)},
    {"breakc", "ps_4_0", "",
     "loop\niadd r0.x, r0.x, l(0x3)\nuge r2.x, r0.x, l(0xC)\nbreakc_nz r2.x\nendloop", Bytes(12)},
    {"continue", "ps_4_0", "",
     "mov r1.x, l(0x0)\nloop\niadd r1.x, r1.x, l(0x1)\nuge r2.x, r1.x, l(0x6)\nbreakc_nz r2.x\nand r3.x, r1.x, l(0x1)\n"
     "if_nz r3.x\ncontinue\nendif\niadd r0.x, r0.x, r1.x\nendloop",
     Bytes(6)},
    {"continuec", "ps_4_0", "",
     "mov r1.x, l(0x0)\nloop\niadd r1.x, r1.x, l(0x1)\nuge r2.x, r1.x, l(0x6)\nbreakc_nz r2.x\nand r3.x, r1.x, l(0x1)\n"
     "continuec_nz r3.x\niadd r0.x, r0.x, r1.x\nendloop",
     Bytes(6)},
    {"switch", "ps_4_0", "",
     "mov r1.x, l(0x2)\nswitch r1.x\ncase l(0x1)\nmov r0.x, l(0x11)\nbreak\ncase l(0x2)\nmov r0.x, l(0x22)\nbreak\n"
     "default\nmov r0.x, l(0x33)\nbreak\nendswitch",
     Bytes(34)},
    {"case", "ps_4_0", "",
     "mov r1.x, l(0x3)\nswitch r1.x\ncase l(0x2)\ncase l(0x3)\nmov r0.x, l(0x22)\nbreak\ndefault\nmov r0.x, l(0x33)\nbreak\n"
     "endswitch",
     Bytes(34)},
    {"default", "ps_4_0", "",
     "mov r1.x, l(0x5)\nswitch r1.x\ncase l(0x1)\nmov r0.x, l(0x11)\nbreak\ndefault\nmov r0.x, l(0x33)\nbreak\nendswitch",
     Bytes(51)},
    {"endswitch", "ps_4_0", "",
     "mov r1.x, l(0x1)\nswitch r1.x\ncase l(0x1)\nmov r0.x, l(0x11)\nbreak\nendswitch\nmov r0.y, l(0x22)", Bytes(17, 34)},
    {"ret", "ps_4_0", "", "mov o0.xyzw, l(0.25, 0.5, 0.75, 1.0)\nret", Floats(0.25f, 0.5f, 0.75f)},
    {"retc", "ps_4_0", "", "mov o0.xyzw, l(0.25, 0.5, 0.75, 1.0)\nmov r1.x, l(0x1)\nretc_nz r1.x", Floats(0.25f, 0.5f, 0.75f)},
    {"discard", "ps_4_0", "", "mov r1.x, l(0x1)\ndiscard_nz r1.x", kDiscarded},
    {"call", "ps_4_0", "", "mov r0.x, l(0x5)\ncall label0\ncall label0", Library("VKD3D_ERROR_INVALID_SHADER"),
     "label label0\niadd r0.x, r0.x, l(0x10)\nret"},
    {"callc", "ps_4_0", "", "mov r0.x, l(0x5)\nmov r1.x, l(0x1)\ncallc_nz r1.x, label0\ncallc_z r1.x, label0",
     Library("VKD3D_ERROR_INVALID_SHADER"), "label label0\niadd r0.x, r0.x, l(0x10)\nret"},
    {"label", "ps_4_0", "", "call label1", Library("VKD3D_ERROR_INVALID_SHADER"),
     "label label0\nmov r0.x, l(0x3)\nret\nlabel label1\ncall label0\nmov r0.y, l(0x4)\nret"},
    {"nop", "ps_4_0", "", "nop\nmov r0.x, l(0.5)", Floats(0.5f)},
    {"customdata", "ps_4_0", "dcl_immediateConstantBuffer l(0.1, 0.2, 0.3, 1.0) l(0.25, 0.5, 0.75, 1.0)",
     "mov r1.x, l(0x1)\nmov r0.xyz, icb[r1.x + 0].xyzx", Floats(0.25f, 0.5f, 0.75f)},
    // Textures.
    {"sample", "ps_4_0", "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0",
     "sample r0.xyzw, l(0.375, 0.625, 0, 0), t0.xyzw, s0", Texel(9)},
    {"sample", "ps_4_0", "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0",
     "sample_aoffimmi(1,-1,0) r0.xyzw, l(0.125, 0.875, 0, 0), t0.xyzw, s0", Texel(9)},
    {"sample_b", "ps_4_0", "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0",
     "sample_b r0.xyzw, l(0.375, 0.625, 0, 0), t0.xyzw, s0, l(0.0)", Texel(9)},
    {"sample_l", "ps_4_0", "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0",
     "sample_l r0.xyzw, l(0.375, 0.625, 0, 0), t0.xyzw, s0, l(0.0)", Texel(9)},
    {"sample_l", "vs_4_0", "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0",
     "sample_l r0.xyzw, l(0.375, 0.625, 0, 0), t0.xyzw, s0, l(0.0)", Texel(9)},
    {"sample_d", "ps_4_0", "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0",
     "sample_d r0.xyzw, l(0.375, 0.625, 0, 0), t0.xyzw, s0, l(0, 0, 0, 0), l(0, 0, 0, 0)", Texel(9)},
    {"sample_c", "ps_4_0", "dcl_sampler s1, mode_comparison\ndcl_resource_texture2d (float,float,float,float) t0",
     "sample_c r0.x, l(0.375, 0.625, 0, 0), t0.xxxx, s1, l(0.5)", kDrawn},
    {"sample_c_lz", "ps_4_0", "dcl_sampler s1, mode_comparison\ndcl_resource_texture2d (float,float,float,float) t0",
     "sample_c_lz r0.x, l(0.375, 0.625, 0, 0), t0.xxxx, s1, l(0.5)", kDrawn},
    {"ld", "ps_4_0", "dcl_resource_texture2d (float,float,float,float) t0", "ld r0.xyzw, l(0x2, 0x1, 0x0, 0x0), t0.xyzw",
     Texel(6)},
    {"ld", "ps_4_0", "dcl_resource_texture2d (float,float,float,float) t0",
     "ld_aoffimmi(1,0,0) r0.xyzw, l(0x1, 0x1, 0x0, 0x0), t0.xyzw", Texel(6)},
    // Each pixel loads its own texel: the picture itself.
    {"ld", "ps_4_0", "dcl_resource_texture2d (float,float,float,float) t0\ndcl_input_ps_siv v0.xy, position",
     "ftoi r1.xy, v0.xyxx\nmov r1.zw, l(0, 0, 0x0, 0x0)\nld o0.xyzw, r1.xyzw, t0.xyzw\nret", kImage},
    // The same texture sampled and loaded: two pairings of one texture, both on its unit.
    {"ld", "ps_4_0", "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0",
     "ld r1.xyzw, l(0x2, 0x1, 0x0, 0x0), t0.xyzw\nsample r2.xyzw, l(0.375, 0.625, 0, 0), t0.xyzw, s0\n"
     "mov r0.xy, r1.xyxx\nmov r0.z, r2.z",
     Floats(96.0f / 255, 177.0f / 255, 83.0f / 255)},
    {"ld_ms", "ps_4_0", "dcl_resource_texture2dms(4) (float,float,float,float) t1",
     "ld_ms r0.xyzw, l(0x0, 0x0, 0x0, 0x0), t1.xyzw, l(0x0)", kDrawn},
    {"resinfo", "ps_4_0", "dcl_resource_texture2d (float,float,float,float) t0", "resinfo_uint r0.xyzw, l(0x0), t0.xyzw",
     Bytes(4, 4, 0, 1)},
    {"resinfo", "ps_4_0", "dcl_resource_texture2d (float,float,float,float) t0",
     "resinfo r1.xyzw, l(0x0), t0.xyzw\nmul r0.xyzw, r1.xyzw, l(0.125, 0.0625, 1.0, 0.5)", Floats(0.5f, 0.25f, 0, 0.5f)},
    {"resinfo", "ps_4_0", "dcl_resource_texture2d (float,float,float,float) t0", "resinfo_rcpFloat r0.xy, l(0x0), t0.xyzw",
     Floats(0.25f, 0.25f)},
    {"dcl_resource", "ps_4_0", "dcl_sampler s0, mode_default\ndcl_resource_texture1d (float,float,float,float) t1",
     "sample r0.xyzw, l(0.5, 0, 0, 0), t1.xyzw, s0", kDrawn},
    {"dcl_resource", "ps_4_0", "dcl_sampler s0, mode_default\ndcl_resource_texture2darray (float,float,float,float) t1",
     "sample r0.xyzw, l(0.5, 0.5, 0, 0), t1.xyzw, s0", kDrawn},
    {"dcl_resource", "ps_4_0", "dcl_sampler s0, mode_default\ndcl_resource_texture3d (float,float,float,float) t1",
     "sample r0.xyzw, l(0.5, 0.5, 0.5, 0), t1.xyzw, s0", kDrawn},
    {"dcl_resource", "ps_4_0", "dcl_sampler s0, mode_default\ndcl_resource_texturecube (float,float,float,float) t1",
     "sample r0.xyzw, l(1.0, 0, 0, 0), t1.xyzw, s0", kDrawn},
    {"dcl_resource", "ps_4_0", "dcl_resource_buffer (float,float,float,float) t1", "ld r0.xyzw, l(0x0, 0, 0, 0), t1.xyzw",
     kDrawn},
    {"dcl_sampler", "ps_4_0", "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0",
     "sample r0.xyzw, v1.xyxx, t0.xyzw, s0", kImage},
    // Declarations.
    {"dcl_constantbuffer", "ps_4_0", "dcl_constantbuffer cb0[4], dynamicIndexed",
     "mov r1.x, l(0x2)\nmov r0.xyz, cb0[r1.x + 0].xyzx", Floats(0.5f, 0.25f, 0.125f)},
    {"dcl_temps", "ps_4_0", "", "mov r5.xy, l(0.25, 0.75, 0, 0)\nmov r0.xy, r5.yxyy", Floats(0.75f, 0.25f)},
    {"dcl_indexableTemp", "ps_4_0", "dcl_indexableTemp x0[3], 4",
     "mov x0[0].xyzw, l(0.1, 0.1, 0.1, 0.1)\nmov x0[1].xyzw, l(0.25, 0.5, 0.75, 1.0)\nmov x0[2].xyzw, l(0, 0, 0, 0)\n"
     "mov r1.x, l(0x1)\nmov r0.xyz, x0[r1.x + 0].xyzx",
     Floats(0.25f, 0.5f, 0.75f)},
    {"dcl_globalFlags", "ps_4_0", "dcl_globalFlags refactoringAllowed | forceEarlyDepthStencil", "mov r0.x, l(0.5)",
     Floats(0.5f)},
    {"dcl_input", "vs_4_0", "", "mov r0.xyzw, v1.xyzw", Floats(1, 1, 1, 1)},
    {"dcl_input_sgv", "vs_4_0", "isgn SV_VertexID 0 v3.x vertex_id\ndcl_input_sgv v3.x, vertex_id",
     "ult r1.x, v3.x, l(0x6)\nand r0.x, r1.x, l(0x11)", Bytes(17)},
    {"dcl_input_sgv", "vs_4_0", "isgn SV_InstanceID 0 v3.x instance_id\ndcl_input_sgv v3.x, instance_id",
     "ieq r1.x, v3.x, l(0x0)\nand r0.x, r1.x, l(0x11)", Bytes(17)},
    {"dcl_input_ps", "ps_4_0", "isgn COLOR 0 v2.xyzw\ndcl_input_ps constant v2.xyzw", "mov r0.xyzw, v2.xyzw",
     Floats(1, 1, 1, 1)},
    {"dcl_input_ps_siv", "ps_4_0", "dcl_input_ps_siv v0.xy, position", "frc r0.xy, v0.xyxx", Floats(0.5f, 0.5f)},
    {"dcl_input_ps_sgv", "ps_4_0", "isgn SV_IsFrontFace 0 v3.x is_front_face\ndcl_input_ps_sgv v3.x, is_front_face",
     "and r0.x, v3.x, l(0x11)", Bytes(17)},
    {"dcl_input_ps_sgv", "ps_4_0", "isgn SV_PrimitiveID 0 v3.x primitive_id\ndcl_input_ps_sgv v3.x, primitive_id",
     "ult r1.x, v3.x, l(0x2)\nand r0.x, r1.x, l(0x11)", Bytes(17)},
    {"dcl_output", "ps_4_0", "osgn SV_Depth 0 oDepth\ndcl_output oDepth", "mov oDepth, l(0.5)\nmov r0.x, l(0.5)",
     Floats(0.5f)},
    {"dcl_output_siv", "vs_4_0", "osgn SV_ClipDistance 0 o4.x clip_distance\ndcl_output_siv o4.x, clip_distance",
     "mov o4.x, l(1.0)\nmov r0.x, l(0.5)", Floats(0.5f)},
    {"dcl_indexrange", "vs_4_0",
     "osgn TEXCOORD 2 o4.xyzw\nosgn TEXCOORD 3 o5.xyzw\ndcl_output o4.xyzw\ndcl_output o5.xyzw\ndcl_indexrange o4.xyzw 2",
     "mov r1.x, l(0x1)\nmov o[r1.x + 4].xyzw, l(0.25, 0.5, 0.75, 1.0)\nmov o4.xyzw, l(0, 0, 0, 0)\nmov r0.x, l(0.5)",
     kRule},
    // Shader model 4.1.
    {"lod", "ps_4_1", "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0",
     "lod r0.xy, v1.xyxx, t0.xyzw, s0", kRule},
    {"gather4", "ps_4_1", "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0",
     "gather4 r0.xyzw, l(0.25, 0.25, 0, 0), t0.xyzw, s0.x", Floats(64.0f / 255, 80.0f / 255, 16.0f / 255, 0)},
    {"samplepos", "ps_4_1", "", "samplepos r1.xy, rasterizer.xyxx, l(0x0)\nadd r0.xy, r1.xyxx, l(0.5, 0.5, 0, 0)",
     Floats(0.5f, 0.5f)},
    {"sampleinfo", "ps_4_1", "", "sampleinfo_uint r0.x, rasterizer.x", Bytes(1)},
    {"sampleinfo", "ps_4_1", "", "sampleinfo r1.x, rasterizer.x\nmul r0.x, r1.x, l(0.5)", Floats(0.5f)},
    {"dcl_input_ps_sgv", "ps_4_1", "isgn SV_SampleIndex 0 v3.x sample_index\ndcl_input_ps_sgv v3.x, sample_index",
     "ieq r1.x, v3.x, l(0x0)\nand r0.x, r1.x, l(0x11)", Bytes(17)},
    {"dcl_output", "ps_4_1", "osgn SV_Coverage 0 oMask\ndcl_output oMask", "mov oMask, l(0xFFFFFFFF)\nmov r0.x, l(0x11)",
     Bytes(17)},
    // Shader model 5.0.
    {"rcp", "ps_5_0", "", "rcp r0.x, l(4.0)", Floats(0.25f)},
    {"countbits", "ps_5_0", "", "countbits r0.xy, l(0x00F0F0F1, 0xFFFFFFFF, 0, 0)", Bytes(13, 32)},
    // Counted from the top bit down, all bits set when none is.
    {"firstbit_hi", "ps_5_0", "", "firstbit_hi r0.x, l(0x00010000)\nfirstbit_hi r1.x, l(0x0)\niadd r0.y, r1.x, l(0x2)",
     Bytes(15, 1)},
    {"firstbit_lo", "ps_5_0", "", "firstbit_lo r0.x, l(0x00000100)\nfirstbit_lo r1.x, l(0x0)\niadd r0.y, r1.x, l(0x2)",
     Bytes(8, 1)},
    {"firstbit_shi", "ps_5_0", "", "firstbit_shi r0.xy, l(0x00010000, -0x10000, 0, 0)", Bytes(15, 16)},
    {"ubfe", "ps_5_0", "", "ubfe r0.xy, l(0x4, 0x8, 0, 0), l(0x8, 0x18, 0, 0), l(0x0000AB00, 0xAB000000, 0, 0)",
     Bytes(11, 171)},
    {"ibfe", "ps_5_0", "", "ibfe r1.xy, l(0x4, 0x4, 0, 0), l(0x8, 0x8, 0, 0), l(0x00000F00, 0x00000700, 0, 0)\n"
                           "ineg r0.x, r1.x\nmov r0.y, r1.y",
     Bytes(1, 7)},
    {"bfi", "ps_5_0", "", "bfi r0.x, l(0x4), l(0x4), l(0x5), l(0x0000000F)", Bytes(95)},
    {"bfrev", "ps_5_0", "", "bfrev r1.x, l(0x00000001)\nushr r0.x, r1.x, l(0x18)", Bytes(128)},
    {"f32tof16", "ps_5_0", "", "f32tof16 r1.xy, l(1.0, -2.0, 0, 0)\nushr r0.xy, r1.xyxx, l(0x8, 0x8, 0, 0)\n"
                               "and r0.z, r1.x, l(0xFF)",
     Bytes(60, 192, 0)},
    {"f16tof32", "ps_5_0", "", "f16tof32 r0.xy, l(0x3800, 0x3400, 0, 0)", Floats(0.5f, 0.25f)},
    {"uaddc", "ps_5_0", "", "uaddc r0.x, r0.y, l(0xFFFFFFF0), l(0x20)", Library("VKD3D_ERROR_INVALID_SHADER")},
    {"usubb", "ps_5_0", "", "usubb r1.x, r0.y, l(0x10), l(0x20)\niadd r0.x, r1.x, l(0x20)", Library("VKD3D_ERROR_INVALID_SHADER")},
    {"swapc", "ps_5_0", "", "swapc r0.x, r1.x, l(0xFFFFFFFF), l(0x5), l(0x9)\nmov r0.y, r1.x", Bytes(9, 5)},
    // Two masks: the results go through temporaries of the translation's own.
    {"swapc", "ps_5_0", "", "swapc r0.x, r0.y, l(0xFFFFFFFF, 0x0, 0, 0), l(0x5, 0x6, 0, 0), l(0x9, 0xA, 0, 0)", Bytes(9, 10)},
    {"msad", "ps_5_0", "", "msad r0.x, l(0x01020304), l(0x01010101), l(0x0)", kRule},
    {"deriv_rtx", "ps_4_0", "dcl_input_ps_siv v0.xy, position",
     "deriv_rtx r1.x, v0.x\nmad r0.x, r1.x, l(0.25), l(0.5)", Floats(0.75f)},
    {"deriv_rty", "ps_4_0", "dcl_input_ps_siv v0.xy, position",
     "deriv_rty r1.x, v0.y\nmad r0.x, r1.x, l(0.25), l(0.5)", Floats(0.75f)},
    {"deriv_rtx_coarse", "ps_5_0", "dcl_input_ps_siv v0.xy, position",
     "deriv_rtx_coarse r1.x, v0.x\nmad r0.x, r1.x, l(0.25), l(0.5)", Floats(0.75f)},
    {"deriv_rtx_fine", "ps_5_0", "dcl_input_ps_siv v0.xy, position",
     "deriv_rtx_fine r1.x, v0.x\nmad r0.x, r1.x, l(0.25), l(0.5)", Floats(0.75f)},
    {"deriv_rty_coarse", "ps_5_0", "dcl_input_ps_siv v0.xy, position",
     "deriv_rty_coarse r1.x, v0.y\nmad r0.x, r1.x, l(0.25), l(0.5)", Floats(0.75f)},
    {"deriv_rty_fine", "ps_5_0", "dcl_input_ps_siv v0.xy, position",
     "deriv_rty_fine r1.x, v0.y\nmad r0.x, r1.x, l(0.25), l(0.5)", Floats(0.75f)},
    {"gather4_po", "ps_5_0", "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0",
     "gather4_po r0.xyzw, l(0.25, 0.25, 0, 0), l(0x1, 0x1, 0, 0), t0.xyzw, s0.x", Floats(144.0f / 255, 160.0f / 255, 96.0f / 255, 80.0f / 255)},
    {"gather4_c", "ps_5_0", "dcl_sampler s1, mode_comparison\ndcl_resource_texture2d (float,float,float,float) t0",
     "gather4_c r0.xyzw, l(0.25, 0.25, 0, 0), t0.xyzw, s1.x, l(0.5)", kDrawn},
    {"gather4_po_c", "ps_5_0", "dcl_sampler s1, mode_comparison\ndcl_resource_texture2d (float,float,float,float) t0",
     "gather4_po_c r0.xyzw, l(0.25, 0.25, 0, 0), l(0x1, 0x1, 0, 0), t0.xyzw, s1.x, l(0.5)", kDrawn},
    {"eval_centroid", "ps_5_0", "",
     "eval_centroid r1.xy, v1.xyxx\neq r2.xy, r1.xyxx, v1.xyxx\nand r0.xy, r2.xyxx, l(0x11, 0x11, 0, 0)", Bytes(17, 17)},
    {"eval_sample_index", "ps_5_0", "",
     "eval_sample_index r1.xy, v1.xyxx, l(0x0)\neq r2.xy, r1.xyxx, v1.xyxx\nand r0.xy, r2.xyxx, l(0x11, 0x11, 0, 0)",
     Bytes(17, 17)},
    {"eval_snapped", "ps_5_0", "",
     "eval_snapped r1.xy, v1.xyxx, l(0x0, 0x0, 0, 0)\neq r2.xy, r1.xyxx, v1.xyxx\nand r0.xy, r2.xyxx, l(0x11, 0x11, 0, 0)",
     Library("VKD3D_ERROR_INVALID_SHADER")},
    {"bufinfo", "ps_5_0", "dcl_resource_buffer (float,float,float,float) t1", "bufinfo r0.x, t1.xyzw", kDrawn},
    {"dcl_resource_raw", "ps_5_0", "dcl_resource_raw t1", "ld_raw r0.x, l(0x0), t1.xxxx", kDrawn},
    {"ld_raw", "ps_5_0", "dcl_resource_raw t1", "ld_raw r0.xy, l(0x4), t1.xyxx", kDrawn},
    {"dcl_resource_structured", "ps_5_0", "dcl_resource_structured t1, 16", "ld_structured r0.x, l(0x0), l(0x0), t1.xxxx",
     kDrawn},
    {"ld_structured", "ps_5_0", "dcl_resource_structured t1, 16", "ld_structured r0.xy, l(0x1), l(0x4), t1.xyxx", kDrawn},
    {"dcl_input", "ps_5_0", "isgn SV_Coverage 0 vCoverage\ndcl_input vCoverage", "and r0.x, vCoverage, l(0x11)", Bytes(1)},
    {"dcl_output", "ps_5_0", "osgn SV_DepthGreaterEqual 0 oDepth\ndcl_output oDepthGE",
     "mov oDepthGE, l(0.5)\nmov r0.x, l(0.5)", Floats(0.5f)},
    // Doubles.
    {"dadd", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps",
     "ftod r1.xy, l(0.25)\ndadd r2.xy, r1.xyxy, r1.xyxy\ndtof r0.x, r2.xyxx", Library("VKD3D_ERROR_INVALID_SHADER")},
    {"dmul", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps",
     "ftod r1.xy, l(0.5)\ndmul r2.xy, r1.xyxy, r1.xyxy\ndtof r0.x, r2.xyxx", Library("VKD3D_ERROR_INVALID_SHADER")},
    {"dmax", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps",
     "ftod r1.xy, l(0.25)\nftod r1.zw, l(0.75)\ndmax r2.xy, r1.xyxy, r1.zwzw\ndtof r0.x, r2.xyxx", Library("VKD3D_ERROR_INVALID_SHADER")},
    {"dmin", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps",
     "ftod r1.xy, l(0.25)\nftod r1.zw, l(0.75)\ndmin r2.xy, r1.xyxy, r1.zwzw\ndtof r0.x, r2.xyxx", Library("VKD3D_ERROR_INVALID_SHADER")},
    {"deq", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps",
     "ftod r1.xy, l(0.25)\nftod r1.zw, l(0.75)\ndeq r2.x, r1.xyxy, r1.xyxy\ndeq r2.y, r1.xyxy, r1.zwzw\n"
     "and r0.xy, r2.xyxx, l(0x11, 0x22, 0, 0)",
     Library("VKD3D_ERROR_INVALID_SHADER")},
    {"dge", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps",
     "ftod r1.xy, l(0.25)\nftod r1.zw, l(0.75)\ndge r2.x, r1.zwzw, r1.xyxy\ndge r2.y, r1.xyxy, r1.zwzw\n"
     "and r0.xy, r2.xyxx, l(0x11, 0x22, 0, 0)",
     Library("VKD3D_ERROR_INVALID_SHADER")},
    {"dlt", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps",
     "ftod r1.xy, l(0.25)\nftod r1.zw, l(0.75)\ndlt r2.x, r1.zwzw, r1.xyxy\ndlt r2.y, r1.xyxy, r1.zwzw\n"
     "and r0.xy, r2.xyxx, l(0x11, 0x22, 0, 0)",
     Library("VKD3D_ERROR_INVALID_SHADER")},
    {"dne", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps",
     "ftod r1.xy, l(0.25)\nftod r1.zw, l(0.75)\ndne r2.x, r1.xyxy, r1.xyxy\ndne r2.y, r1.xyxy, r1.zwzw\n"
     "and r0.xy, r2.xyxx, l(0x11, 0x22, 0, 0)",
     Library("VKD3D_ERROR_INVALID_SHADER")},
    {"dmov", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps",
     "ftod r1.xy, l(0.75)\ndmov r2.xy, r1.xyxy\ndtof r0.x, r2.xyxx", Library("VKD3D_ERROR_INVALID_SHADER")},
    {"dmovc", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps",
     "ftod r1.xy, l(0.25)\nftod r1.zw, l(0.75)\ndmovc r2.xy, l(0x0, 0x0, 0, 0), r1.xyxy, r1.zwzw\ndtof r0.x, r2.xyxx",
     Library("VKD3D_ERROR_INVALID_SHADER")},
    {"dtof", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps", "ftod r1.xy, l(0.5)\ndtof r0.x, r1.xyxx",
     Library("VKD3D_ERROR_INVALID_SHADER")},
    {"ftod", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps",
     "ftod r1.xy, l(0.25)\ndadd r1.xy, r1.xyxy, r1.xyxy\ndtof r0.x, r1.xyxx", Library("VKD3D_ERROR_INVALID_SHADER")},
    {"ddiv", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps | enable11_1DoubleExtensions",
     "ftod r1.xy, l(0.25)\nftod r1.zw, l(0.5)\nddiv r2.xy, r1.xyxy, r1.zwzw\ndtof r0.x, r2.xyxx", Library("VKD3D_ERROR_INVALID_SHADER")},
    {"dfma", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps | enable11_1DoubleExtensions",
     "ftod r1.xy, l(0.5)\nftod r1.zw, l(0.25)\ndfma r2.xy, r1.xyxy, r1.xyxy, r1.zwzw\ndtof r0.x, r2.xyxx", Library("VKD3D_ERROR_INVALID_SHADER")},
    {"drcp", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps | enable11_1DoubleExtensions",
     "ftod r1.xy, l(4.0)\ndrcp r2.xy, r1.xyxy\ndtof r0.x, r2.xyxx", Library("VKD3D_ERROR_INVALID_SHADER")},
    {"dtoi", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps | enable11_1DoubleExtensions",
     "ftod r1.xy, l(42.7)\ndtoi r0.x, r1.xyxx", Library("VKD3D_ERROR_INVALID_SHADER")},
    {"dtou", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps | enable11_1DoubleExtensions",
     "ftod r1.xy, l(200.7)\ndtou r0.x, r1.xyxx", Library("VKD3D_ERROR_INVALID_SHADER")},
    {"itod", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps | enable11_1DoubleExtensions",
     "itod r1.xy, l(-0x40)\ndtof r2.x, r1.xyxx\nmul r0.x, r2.x, l(-0.0078125)", Library("VKD3D_ERROR_INVALID_SHADER")},
    {"utod", "ps_5_0", "dcl_globalFlags enableDoublePrecisionFloatOps | enable11_1DoubleExtensions",
     "utod r1.xy, l(0x40)\ndtof r2.x, r1.xyxx\nmul r0.x, r2.x, l(0.0078125)", Library("VKD3D_ERROR_INVALID_SHADER")},
    // Unordered-access views, class linkage and the debugger's instructions: each fixture holds the
    // one instruction, ahead of any declaration it would need (the first refused one is named).
    {"dcl_uav_typed", "ps_5_0", "dcl_uav_typed_texture2d (float,float,float,float) u1", "", kRule},
    {"dcl_uav_raw", "ps_5_0", "dcl_uav_raw u1", "", kRule},
    {"dcl_uav_structured", "ps_5_0", "dcl_uav_structured u1, 4", "", kRule},
    {"ld_uav_typed", "ps_5_0", "", "ld_uav_typed r0.xyzw, l(0x0, 0x0, 0, 0), u1.xyzw", kRule},
    {"store_uav_typed", "ps_5_0", "", "store_uav_typed u1.xyzw, l(0x0, 0x0, 0, 0), l(1.0, 1.0, 1.0, 1.0)", kRule},
    {"store_raw", "ps_5_0", "", "store_raw u1.x, l(0x0), l(0x1)", kRule},
    {"store_structured", "ps_5_0", "", "store_structured u1.x, l(0x0), l(0x0), l(0x1)", kRule},
    {"atomic_and", "ps_5_0", "", "atomic_and u1, l(0x0), l(0x1)", kRule},
    {"atomic_or", "ps_5_0", "", "atomic_or u1, l(0x0), l(0x1)", kRule},
    {"atomic_xor", "ps_5_0", "", "atomic_xor u1, l(0x0), l(0x1)", kRule},
    {"atomic_cmp_store", "ps_5_0", "", "atomic_cmp_store u1, l(0x0), l(0x0), l(0x1)", kRule},
    {"atomic_iadd", "ps_5_0", "", "atomic_iadd u1, l(0x0), l(0x1)", kRule},
    {"atomic_imax", "ps_5_0", "", "atomic_imax u1, l(0x0), l(0x1)", kRule},
    {"atomic_imin", "ps_5_0", "", "atomic_imin u1, l(0x0), l(0x1)", kRule},
    {"atomic_umax", "ps_5_0", "", "atomic_umax u1, l(0x0), l(0x1)", kRule},
    {"atomic_umin", "ps_5_0", "", "atomic_umin u1, l(0x0), l(0x1)", kRule},
    {"imm_atomic_alloc", "ps_5_0", "", "imm_atomic_alloc r0.x, u1", kRule},
    {"imm_atomic_consume", "ps_5_0", "", "imm_atomic_consume r0.x, u1", kRule},
    {"imm_atomic_iadd", "ps_5_0", "", "imm_atomic_iadd r0.x, u1, l(0x0), l(0x1)", kRule},
    {"imm_atomic_and", "ps_5_0", "", "imm_atomic_and r0.x, u1, l(0x0), l(0x1)", kRule},
    {"imm_atomic_or", "ps_5_0", "", "imm_atomic_or r0.x, u1, l(0x0), l(0x1)", kRule},
    {"imm_atomic_xor", "ps_5_0", "", "imm_atomic_xor r0.x, u1, l(0x0), l(0x1)", kRule},
    {"imm_atomic_exch", "ps_5_0", "", "imm_atomic_exch r0.x, u1, l(0x0), l(0x1)", kRule},
    {"imm_atomic_cmp_exch", "ps_5_0", "", "imm_atomic_cmp_exch r0.x, u1, l(0x0), l(0x0), l(0x1)", kRule},
    {"imm_atomic_imax", "ps_5_0", "", "imm_atomic_imax r0.x, u1, l(0x0), l(0x1)", kRule},
    {"imm_atomic_imin", "ps_5_0", "", "imm_atomic_imin r0.x, u1, l(0x0), l(0x1)", kRule},
    {"imm_atomic_umax", "ps_5_0", "", "imm_atomic_umax r0.x, u1, l(0x0), l(0x1)", kRule},
    {"imm_atomic_umin", "ps_5_0", "", "imm_atomic_umin r0.x, u1, l(0x0), l(0x1)", kRule},
    {"dcl_function_body", "ps_5_0", "dcl_function_body fb0", "", kRule},
    {"dcl_function_table", "ps_5_0", "dcl_function_table ft0 fb0", "", kRule},
    {"dcl_interface", "ps_5_0", "dcl_interface fp0[1][1] ft0", "", kRule},
    {"fcall", "ps_5_0", "", "fcall fp0[0][0] 0", kRule},
    {"abort", "ps_5_0", "", "abort", kRule},
    {"debug_break", "ps_5_0", "", "debug_break", kRule},
};

// Ends each line with a newline, whether or not the text did, so that pieces can be joined without
// running into each other. "a\nb" and "a\nb\n" both give "a\nb\n", and an empty text gives an
// empty string, so an unused field leaves no blank line in the program.
std::string Lines(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out += line + "\n";
    return out;
}

// Reads a whole file of the source tree into a string. A file that cannot be opened and one that
// is empty are reported alike, as a failure that does not stop the test; the caller then goes on
// with an empty string.
std::string SourceFile(const std::string& relative) {
    std::ifstream file(SourcePath(relative));
    std::stringstream text;
    // Copying from a file that did not open inserts nothing, so the text stays empty and the next
    // check catches both cases without asking the stream for its state.
    text << file.rdbuf();
    if (text.str().empty()) ADD_FAILURE() << SourcePath(relative) << " cannot be read";
    return text.str();
}

// Looks at the first letter alone, so the shader model after it does not matter.
bool IsVertex(const Row& row) { return row.program[0] == 'v'; }
// True for Bytes rows only. Rows that are drawn without a known value, show the image, discard or
// are refused get the float start and the plain move at the end.
bool Integers(const Row& row) { return row.expect.outcome == Outcome::Bytes; }

// The row's own program, its start, its result written out and its subroutines around its lines.
std::string RowProgram(const Row& row) {
    // Runs before the row's body so that channels the body leaves alone have a known value: zero
    // for the colours and full alpha. The integer form uses 0xFF for alpha because the result is
    // later divided by 255.
    const std::string start = Integers(row) ? "mov r0.xyzw, l(0x0, 0x0, 0x0, 0xFF)\n" : "mov r0.xyzw, l(0, 0, 0, 1.0)\n";
    // A vertex row cannot write its result to o0, which holds the position there, so it goes to
    // o3, the TEXCOORD 1 output that the paired pixel program reads.
    const char* target = IsVertex(row) ? "o3" : "o0";
    // Integer bits moved to a float target unchanged would read as tiny floats or NaN, so the
    // value is first converted and then multiplied by 1/255. An r0.x of 17 becomes about 0.0667,
    // which an 8-bit channel stores as 17. The conversion is unsigned, so a negative result would
    // turn into a huge number and saturate; rows with negative results negate them first.
    const std::string result = Integers(row) ? std::string("utof r0.xyzw, r0.xyzw\nmul ") + target +
                                                   ".xyzw, r0.xyzw, l(0.0039215686, 0.0039215686, 0.0039215686, 0.0039215686)\n"
                                             : std::string("mov ") + target + ".xyzw, r0.xyzw\n";
    // The model line has to come first; the signature, the declarations and then the instructions
    // follow it.
    std::string text = std::string(row.program) + "\n";
    if (IsVertex(row)) {
        // Computes the position as x * cb0[16] + y * cb0[17] + z * cb0[18] + cb0[19]. The buffer's
        // 20 registers are the five float4x4 of _vt_Matrices, so these four are the fifth matrix.
        // The sum uses r0 as scratch, so this part must stay ahead of the row's start value, which
        // resets r0. Colour and texture coordinate are passed on in o2 and o1, and v1 and v2
        // remain readable by the row's body.
        text += "isgn POSITION 0 v0.xyz\nisgn COLOR 0 v1.xyzw\nisgn TEXCOORD 0 v2.xy\n"
                "osgn SV_Position 0 o0.xyzw position\nosgn TEXCOORD 0 o1.xy\nosgn COLOR 0 o2.xyzw\nosgn TEXCOORD 1 o3.xyzw\n"
                "dcl_constantbuffer cb0[20], immediateIndexed\n" +
                Lines(row.declarations) +
                "dcl_input v0.xyz\ndcl_input v1.xyzw\ndcl_input v2.xy\ndcl_output_siv o0.xyzw, position\n"
                "dcl_output o1.xy\ndcl_output o2.xyzw\ndcl_output o3.xyzw\ndcl_temps 6\n"
                "mul r0.xyzw, v0.yyyy, cb0[17].xyzw\nmad r0.xyzw, v0.xxxx, cb0[16].xyzw, r0.xyzw\n"
                "mad r0.xyzw, v0.zzzz, cb0[18].xyzw, r0.xyzw\nadd o0.xyzw, r0.xyzw, cb0[19].xyzw\n"
                "mov o1.xy, v2.xyxx\nmov o2.xyzw, v1.xyzw\n";
    } else {
        // The position v0 appears in the signature but is not declared, so a row that reads it
        // brings its own dcl_input_ps_siv line. The texture coordinate v1 is declared for each
        // pixel row and runs from 0 to 1 across the quad. cb0 is likewise left to the row that
        // indexes it.
        text += "isgn SV_Position 0 v0.xyzw position\nisgn TEXCOORD 0 v1.xy\nosgn SV_Target 0 o0.xyzw\n" +
                Lines(row.declarations) + "dcl_input_ps linear v1.xy\ndcl_output o0.xyzw\ndcl_temps 6\n";
    }
    // Subroutines come after the closing ret, so they are reached by a call and not by falling
    // through. A body may also return early: the ret row writes o0 itself and returns while r0 is
    // still (0, 0, 0, 1). If its ret were ignored, the result lines after it would overwrite the
    // colour with black and the row would fail.
    return text + start + Lines(row.body) + result + "ret\n" + Lines(row.after);
}

// The package: one shader a row, the vertex rows' pixel program drawing the varying they write.
std::string PackageSource() {
    // Read once and shared by the pixel rows. Its outputs have to supply what their pixel programs
    // take in, the position and TEXCOORD 0.
    const std::string sprite = SourceFile("tests/packages/dxbc/sprite_vs.asm");
    // Stands in the pixel stage of vertex rows. It takes TEXCOORD 1, the semantic RowProgram gives
    // to o3, and writes it out unchanged. The vertex rows that draw give the same value at each
    // vertex, so interpolation leaves it constant over the quad.
    const std::string varying = "ps_4_0\nisgn SV_Position 0 v0.xyzw position\nisgn TEXCOORD 1 v3.xyzw\n"
                                "osgn SV_Target 0 o0.xyzw\ndcl_input_ps linear v3.xyzw\ndcl_output o0.xyzw\n"
                                "mov o0.xyzw, v3.xyzw\nret\n";
    // Turns program text into package lines, one quoted string per assembly line, such as
    // pixel_asm "ret". Nothing is escaped, so a program line must not contain a double quote.
    auto stage = [](const char* key, const std::string& text) {
        std::string out;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) out += std::string("    ") + key + " \"" + line + "\"\n";
        return out;
    };
    std::string source;
    // The order matters: the test fetches the shader of row i by the index i, so each row must add
    // exactly one shader block, including rows that are expected to be refused.
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const Row& row = kRows[i];
        // The interface is the same for each row. The three inputs match the signature of the
        // vertex programs. _vt_Matrices takes 5 * 4 = 20 registers, the size RowProgram declares
        // for cb0 in a vertex program, and u_Values takes the 4 registers that the
        // dcl_constantbuffer row declares in a pixel program. The base texture is listed for both
        // stages at slot 0, so the vertex sample_l row reads the same t0 as the pixel rows.
        source += "shader row" + std::to_string(i) + " {\n    type 4\n    input TEXCOORD 0\n    input POSITION 0\n"
                  "    input COLOR 0\n    vertex_block VertexGlobals 0\n    vertex_uniform _vt_Matrices float4x4 5\n"
                  "    vertex_sampler sampler__vt_BaseTexture 0\n    pixel_block PixelGlobals 0\n"
                  "    pixel_uniform u_Values float4 4\n    pixel_sampler sampler__vt_BaseTexture 0\n";
        // One stage is the row's own and the other is a fixed partner, so a failure in drawing or
        // translation can be traced to the instruction under test.
        source += stage("vertex_asm", IsVertex(row) ? RowProgram(row) : sprite);
        source += stage("pixel_asm", IsVertex(row) ? varying : RowProgram(row));
        source += "}\n";
    }
    return source;
}

// Unpacks with red in the lowest byte and alpha in the highest, the same layout in which Mismatch
// builds its expected value. The longest text, "(255, 255, 255, 255)", is 20 characters and fits
// the buffer with its terminator.
std::string Channels(uint32_t pixel) {
    char text[32];
    std::snprintf(text, sizeof text, "(%u, %u, %u, %u)", pixel & 0xFF, (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF,
                  pixel >> 24);
    return text;
}

// The first pixel that differs from what the row expects (by more than one in a channel), or "".
std::string Mismatch(const Expect& expect, const std::vector<uint32_t>& pixels, const std::vector<uint32_t>& texels,
                     uint32_t marker) {
    // Stops at the first difference, which keeps the message short. With no pixels the loop finds
    // nothing to complain about, so the caller checks the number of pixels beforehand.
    for (size_t p = 0; p < pixels.size(); ++p) {
        // What such a row reads is not fixed, so any colour other than the exact marker counts as
        // drawn. The tolerance used further down does not apply here.
        if (expect.outcome == Outcome::Drawn) {
            if (pixels[p] == marker) return "pixel " + std::to_string(p) + " was not drawn";
            continue;
        }
        // Starts from the texel for an Image row and from the marker otherwise. The marker is kept
        // for Discarded, while Floats and Bytes replace it just below. An Image row needs at least
        // as many texels as pixels.
        uint32_t expected = expect.outcome == Outcome::Image ? texels[p] : marker;
        if (expect.outcome == Outcome::Floats || expect.outcome == Outcome::Bytes) {
            expected = 0;
            for (int c = 0; c < 4; ++c) {
                // Scales floats to bytes and leaves Bytes values as they are; adding 0.5 before
                // the cast rounds to the nearest whole number. For 0.25 this is 63.75 + 0.5, cut
                // to 64, and for 0.5 it is 127.5 + 0.5 = 128. Channel c goes into bits 8c to 8c +
                // 7, so red ends up lowest.
                const float value = expect.channels[c] * (expect.outcome == Outcome::Floats ? 255.0f : 1.0f);
                expected |= static_cast<uint32_t>(value + 0.5f) << (8 * c);
            }
        }
        for (int c = 0; c < 4; ++c) {
            // Taken as signed ints so that the difference below can be negative; with unsigned
            // values, 16 - 17 would wrap to a huge number.
            const int want = static_cast<int>((expected >> (8 * c)) & 0xFF);
            const int got = static_cast<int>((pixels[p] >> (8 * c)) & 0xFF);
            // One step is allowed because a value such as 0.5 lies between 127 and 128 and may be
            // rounded either way. The comparison rows mask their true and false results with 17
            // and 34, which lie far enough from 0 that the tolerance cannot confuse the two.
            if (std::abs(want - got) > 1)
                return "pixel " + std::to_string(p) + " is " + Channels(pixels[p]) + ", not " + Channels(expected);
        }
    }
    // An empty string means a match, which lets the caller compare against "" and have the
    // description printed on failure.
    return "";
}

// Adds nothing to GlPackageTest; it gives the test a suite name of its own.
class ShaderInstructionSweep : public GlPackageTest {};

// Every instruction a vertex or pixel program of shader model 4.0, 4.1 or 5.0 may hold, one fixture
// each (a few more for forms that differ): the shader compiles and draws its known result, or it is
// refused with the instruction's name and the rule, or with the library's own message.
TEST_F(ShaderInstructionSweep, EveryInstructionDrawsItsResultOrIsRefusedWithWhy) {
    // The target has the size of the texture, so a quad covering it places each pixel centre on a
    // texel centre. The Image rows and the check for 16 pixels both depend on this size.
    MakeDevice(4, 4, kStartShowOnce);
    // The load must succeed even though many rows hold programs that are refused: a refusal is
    // recorded in the shader concerned and does not fail the package. Without the package there is
    // nothing to test, so a failure here ends the test.
    ASSERT_TRUE(LoadPackageSource(PackageSource()));
    std::vector<uint32_t> texels;
    // Fills the texels row by row, i = 4y + x, with the formula of Texel. The vector is kept
    // afterwards because the Image rows are compared with it.
    for (uint32_t i = 0; i < 16; ++i) texels.push_back(Rgba(16 * i, 255 - 13 * i, 7 * i + 20, 255));
    // The last argument, 64, equals the sixteen texels times four bytes.
    const int32_t image = Texture_CreateFromData(4, 4, reinterpret_cast<const uint8_t*>(texels.data()), 64);
    // With blending on, a result whose alpha is below 1 could be mixed with the marker. The
    // gather4 row, for one, expects (64, 80, 16, 0), and its colours are checked as the shader
    // wrote them.
    CallBuiltin("gpu_set_blendenable", {RValue_Number(0)});
    GR_BeginFrame();
    // No row with a known colour expects an alpha near 9, and the texels have alpha 255, so a quad
    // that was not drawn cannot pass for a correct result.
    constexpr uint32_t kMarker = Rgba(9, 9, 9, 9);
    // Index 0 counts the rows expected to draw, 1 those refused by the translation's rule and 2
    // those refused by a library.
    int counts[3] = {};
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const Row& row = kRows[i];
        // Adds the instruction and the row number to failures reported in this pass of the loop.
        // The number is needed because several rows can share one instruction name.
        SCOPED_TRACE(std::string(row.instruction) + " (row " + std::to_string(i) + ")");
        // Relies on the shaders being numbered in the order PackageSource wrote them, starting at
        // 0.
        CShader* shader = Shader_Get(static_cast<int32_t>(i));
        ASSERT_NE(shader, nullptr);
        const Outcome outcome = row.expect.outcome;
        // For a refused row the checks are that no program exists and that the error says why;
        // such a row ends here without drawing.
        if (outcome == Outcome::Rule || outcome == Outcome::Library) {
            ++counts[outcome == Outcome::Rule ? 1 : 2];
            EXPECT_EQ(Shader_GetProgram(shader), nullptr);
            const std::string stage = IsVertex(row) ? "Vertex" : "Pixel";
            // With a start position of 0, rfind can match only at the very beginning, so this is a
            // prefix test: it returns 0 when the text starts with the stage's line and npos
            // otherwise.
            EXPECT_EQ(shader->error.rfind(stage + " shader not compatible with this device\n", 0), 0u) << shader->error;
            // Both branches look for the name between "the program's " and " instruction", so a
            // short name cannot match inside a longer one: "ld" is not found in a message about
            // "ld_raw". A Rule row also requires the words that follow. A Library row accepts its
            // message and the name in either order.
            if (outcome == Outcome::Rule)
                EXPECT_NE(shader->error.find(std::string("the program's ") + row.instruction +
                                             " instruction cannot be translated: "),
                          std::string::npos)
                    << shader->error;
            else
                EXPECT_TRUE(shader->error.find(row.expect.message) != std::string::npos &&
                            shader->error.find(std::string("the program's ") + row.instruction + " instruction") !=
                                std::string::npos)
                    << shader->error;
            continue;
        }
        ++counts[0];
        // Reported without stopping the test, so the remaining rows still run and one pass shows
        // each instruction that fails to compile. The shader's own error text goes into the
        // report.
        if (Shader_GetProgram(shader) == nullptr) {
            ADD_FAILURE() << "not compiled: " << shader->error;
            continue;
        }
        // Done again for each row, so a picture left by the previous row cannot be taken for this
        // one's.
        GR_Clear(kMarker, 1.0f, 0, kClearAll);
        // Setting the pending shader and applying it are two steps; both come before the uniform
        // is set and the quad is drawn.
        Shader_SetPending(shader);
        Shader_Apply();
        const int32_t values = Shader_GetUniformIndex(shader, "u_Values");
        // A negative index means the program has no such uniform, which is possible for rows that
        // do not read cb0, so it is not a failure. The 16 floats fill four float4 registers:
        // cb0[2] holds elements 8 to 11, which is why the dcl_constantbuffer row expects (0.5,
        // 0.25, 0.125).
        if (values >= 0) Shader_SetUniformData(values, 16, kValues);
        // Returns room for six vertices in the current batch, which have to be filled in before
        // the batch is flushed.
        auto* v = static_cast<TexturedVertex*>(
            GR_AllocVerts(kPrimitiveTriangleList, Texture_GetDevice(image), kVertexFormatTextured, 6));
        // Each corner gives the texture coordinate, the colour and then the position, which runs
        // from -1 to 1 on both axes. Coordinate (0, 0) goes with position (-1, 1). White is what
        // the dcl_input and dcl_input_ps rows expect to read back as (1, 1, 1, 1).
        const TexturedVertex corners[4] = {{0, 0, Rgba(255, 255, 255), -1, 1, 0},
                                           {1, 0, Rgba(255, 255, 255), 1, 1, 0},
                                           {1, 1, Rgba(255, 255, 255), 1, -1, 0},
                                           {0, 1, Rgba(255, 255, 255), -1, -1, 0}};
        // Splits the quad along the diagonal from corner 0 to corner 2. That makes six vertices
        // and two triangles, the limits the SV_VertexID and SV_PrimitiveID rows compare against
        // (below 6 and below 2).
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k) v[k] = corners[order[k]];
        // Must come before the shader is reset, so that the quad is drawn with the row's program
        // and not with the one that follows.
        GR_FlushBatch();
        // Takes the row's shader off again, so that it does not stay in effect for the clear of
        // the next row.
        Shader_SetPending(nullptr);
        Shader_Apply();
        const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
        // Has to hold before Mismatch runs: that function indexes the 16 texels by pixel number
        // and would report a match for an empty picture.
        ASSERT_EQ(pixels.size(), 16u);
        // Compared with "" so that a failure prints which pixel differs, along with its actual and
        // expected channels.
        EXPECT_EQ(Mismatch(row.expect, pixels, texels, kMarker), "");
    }
    // Printed for information and not checked. A change in these numbers shows that rows were
    // added or moved from one group to another.
    std::printf("instruction sweep: %zu fixtures, %d translated, %d refused by rule, %d refused by a library\n",
                std::size(kRows), counts[0], counts[1], counts[2]);
    // Turns blending on again after the loop, undoing the setting made before it.
    CallBuiltin("gpu_set_blendenable", {RValue_Number(1)});
}

} // namespace instructions_gl
} // namespace
