/*
 * Gives scripts their functions for reading and changing render and sampler states, saving and
 * restoring them, and flushing the batch. Most routines are one line that names a state, a
 * conversion and an error text; shared helpers check the argument count, convert between script
 * values and the 32 bits a state holds, and call the GPUState functions. Setters and getters must
 * use matching conversions, or a value will not read back as it was set. The tables at the end tie
 * script names to routines, and the two span functions hand them out for registration.
 */
#include "graphics/state/builtins_gpu_state.h"

#include <bit>
#include <initializer_list>

#include "foundation/debug_messages.h"
#include "foundation/text/console.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/gpu_state_map.h"
#include "graphics/textures/texture_create.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"

// The messages quote the names scripts once used, and several keep a form feed ("\f") where a
// "true\false" was meant: scripts may compare them, so they stay as they are.

namespace {

// How an argument becomes a state's 32 bits.
enum class Read : uint8_t {
    // The integer's bits unchanged, so -1 is stored as 0xFFFFFFFF.
    Int,
    Bool,    // 1 or 0
    Repeat,  // address mode: 0 (wrap) for true, 1 (clamp) for false
    Float,   // the float's bits
};

// How a state's 32 bits become the result.
enum class Show : uint8_t {
    // The bits as a non-negative number; a state stored from -1 would show as 4294967295.
    Unsigned,
    Flag,    // 1 when not 0
    Float,
    Linear,  // 1 when the filter is linear (1)
    Wraps,   // 1 when the address mode is wrap (0)
};

uint32_t ReadValue(const RValue* values, int32_t i, Read how) {
    switch (how) {
    case Read::Int: return static_cast<uint32_t>(ArgGetInt32(values, i));
    case Read::Bool: return ArgGetBool(values, i) ? 1 : 0;
    case Read::Repeat: return ArgGetBool(values, i) ? 0 : 1;
    case Read::Float: return std::bit_cast<uint32_t>(ArgGetFloat(values, i));
    }
    return 0;
}

// The inverse of ReadValue for the matching pairs: Float with Float, Bool with Flag or Linear,
// Repeat with Wraps. Reading a float state as Unsigned would give its bit pattern as a huge
// number.
double ShowValue(uint32_t bits, Show how) {
    switch (how) {
    case Show::Unsigned: return bits;
    case Show::Flag: return bits != 0 ? 1 : 0;
    case Show::Float: return std::bit_cast<float>(bits);
    case Show::Linear: return bits == 1 ? 1 : 0;
    case Show::Wraps: return bits == 0 ? 1 : 0;
    }
    return 0;
}

// Tested before a script's stage number reaches the sampler states.
bool ValidStage(int32_t stage) { return stage >= 0 && stage < kSamplerStages; }

// Every setter answers -1, whatever happens.
void SetRender(RValue* result, int32_t argc, const RValue* args, int32_t id, Read how, const char* error) {
    // The answer is written before the check, so it is in place on the error path too.
    RValue_SetReal(result, -1);
    if (argc != 1) return ReportRuntimeError("%s", error);
    GPUState_SetRenderState(id, ReadValue(args, 0, how));
}

// Starts from 0, which remains the answer when arguments were given and the error is reported; the
// state is read only after the count check.
void GetRender(RValue* result, int32_t argc, int32_t id, Show how, const char* error) {
    RValue_SetReal(result, 0);
    if (argc != 0) return ReportRuntimeError("%s", error);
    RValue_SetReal(result, ShowValue(GPUState_GetRenderState(id), how));
}

// The sampler states one setter writes, the same value to each.
struct SamplerField {
    // An initializer_list only refers to its numbers, so a field built in a call's braces must not
    // be kept after that call.
    std::initializer_list<int32_t> ids;
    Read how;
};

// Cast back to signed so that a negative level is refused: -1 arrives as 0xFFFFFFFF and becomes -1
// again. A refusal is a console line and not a script error, and the setter then leaves the state
// as it was.
bool AnisotropyAllowed(uint32_t value) {
    const int32_t level = static_cast<int32_t>(value);
    if (level >= 1 && level <= 16) return true;
    OutputConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
    return false;
}

// Every stage, or with `perStage` the stage given first (nothing for one outside 0 to 7).
void SetSamplers(RValue* result, int32_t argc, const RValue* args, bool perStage, SamplerField field, const char* error) {
    RValue_SetReal(result, -1);
    // The value is the last argument in both forms: index 0 alone, or index 1 after the stage.
    const int32_t given = perStage ? 2 : 1;
    if (argc != given) return ReportRuntimeError("%s", error);
    const uint32_t value = ReadValue(args, given - 1, field.how);
    // Only the first id is looked at, so the list must not be empty, and the anisotropy state has
    // to stand first to get its range check. This comes before the stage check, so a bad level is
    // printed even for a stage that does not exist.
    if (*field.ids.begin() == SS_MAXANISO && !AnisotropyAllowed(value)) return;
    int32_t first = 0, last = kSamplerStages - 1;
    if (perStage) {
        // First and last become the same stage, and the loop below then runs once. With 3 given,
        // only stage 3 is written; without a stage it runs from 0 to the last.
        first = last = ArgGetInt32(args, 0);
        if (!ValidStage(first)) return;
    }
    for (int32_t stage = first; stage <= last; ++stage)
        for (int32_t id : field.ids) GPUState_SetSamplerState(stage, id, value);
}

void GetSampler(RValue* result, int32_t argc, const RValue* args, bool perStage, int32_t id, Show how, double fallback,
                const char* error) {
    // The fallback is the answer for a wrong argument count and for a stage out of range; the
    // latter raises no error.
    RValue_SetReal(result, fallback);
    if (argc != (perStage ? 1 : 0)) return ReportRuntimeError("%s", error);
    // The form without a stage reads stage 0 as the representative of all. That holds after a
    // setter without a stage; after a per-stage setter the other stages may differ and need the
    // `_ext` getter.
    const int32_t stage = perStage ? ArgGetInt32(args, 0) : 0;
    if (ValidStage(stage)) RValue_SetReal(result, ShowValue(GPUState_GetSamplerState(stage, id), how));
}

// The values of a setter that takes them one by one or in one array: `count` arguments, or one
// array of exactly `count` elements (at least, with `orMore`). Null, after the report, otherwise.
const RValue* ValuesOf(int32_t argc, const RValue* args, int32_t count, bool orMore, const char* countError,
                       const char* arrayError) {
    // Loose arguments are tried first. This works because the callers ask for 2 or 4 values, so a
    // single argument can only mean an array.
    if (argc == count) return args;
    if (argc != 1) {
        ReportRuntimeError("%s", countError);
        return nullptr;
    }
    // The kind is checked before the array pointer is read, since that field has meaning only for
    // an array value.
    const RefDynamicArrayOfRValue* array = RValue_Kind(&args[0]) == KIND_ARRAY ? args[0].arr : nullptr;
    const bool fits = array != nullptr && (orMore ? array->m_length >= count : array->m_length == count);
    if (!fits) {
        ReportRuntimeError("%s", arrayError);
        return nullptr;
    }
    // The array's own storage, not a copy, so callers read it at once and do not keep it. Indexing
    // it is the same as indexing the arguments, which lets them treat both forms alike.
    return array->m_items;
}

// Writes the alpha factors even when they are not separate, so that the four stored factors stay
// consistent with the last call. Callers without separate factors pass the colour pair twice.
void SetBlendPairs(uint32_t source, uint32_t destination, uint32_t sourceAlpha, uint32_t destinationAlpha,
                   uint32_t separate) {
    GPUState_SetRenderState(RS_SRCBLEND, source);
    GPUState_SetRenderState(RS_DESTBLEND, destination);
    GPUState_SetRenderState(RS_SRCBLENDALPHA, sourceAlpha);
    GPUState_SetRenderState(RS_DESTBLENDALPHA, destinationAlpha);
    GPUState_SetRenderState(RS_SEPALPHAENABLE, separate);
}

// Answers an array of the states in the order listed. The list must hold two or four ids: `v` has
// room for four, and anything but two is sent out as four values.
void SetRenderResults(RValue* result, std::initializer_list<int32_t> ids) {
    double v[4] = {};
    int32_t n = 0;
    for (int32_t id : ids) v[n++] = GPUState_GetRenderState(id);
    if (n == 2) CreateArrayOfReals(result, 2, v[0], v[1]);
    else CreateArrayOfReals(result, 4, v[0], v[1], v[2], v[3]);
}

// Render state setters.
BUILTIN(F_GpuSetBlendenable, 0) {
    // Stored as the number given, while the getter shows a flag: setting 2 stores 2 and reads back
    // as 1.
    SetRender(result, argc, args, RS_BLENDENABLE, Read::Int,
              "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)");
}
BUILTIN(F_GpuSetZtestenable, 0) {
    SetRender(result, argc, args, RS_ZTESTENABLE, Read::Int,
              "gpu_set_ztestenable() - wrong number of parameters (takes a single true\false parameter)");
}
BUILTIN(F_GpuSetZfunc, 0) {
    SetRender(result, argc, args, RS_ZFUNC, Read::Int, "gpu_set_zfunc() - should be passed a single parameter");
}
BUILTIN(F_GpuSetZwriteenable, 0) {
    // Unlike the blend and depth test switches, this one is reduced to 1 or 0 before it is stored.
    SetRender(result, argc, args, RS_ZWRITEENABLE, Read::Bool,
              "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)");
}

BUILTIN(F_GpuSetFog, 0) {
    RValue_SetReal(result, -1);
    // All four values are needed even to switch fog off, whether they come loose or in an array.
    const RValue* v = ValuesOf(argc, args, 4, false,
                               "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                               "gpu_set_fog() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    const int32_t enable = ArgGetInt32(v, 0);
    GPUState_SetRenderState(RS_FOGENABLE, static_cast<uint32_t>(enable));
    // Switching off leaves the stored colour and distances alone, so gpu_get_fog still answers the
    // earlier ones.
    if (enable == 0) return;
    // The script's colour gets a full alpha of 0xFF before it is stored, whatever its top byte
    // held.
    GPUState_SetRenderState(RS_FOGCOLOR, Colour_WithAlpha(static_cast<uint32_t>(ArgGetInt32(v, 1)), 0xFF));
    // The distances go through the float setter, because the state holds a float's bits; an
    // integer conversion would lose the fraction and store a different pattern.
    GPUState_SetRenderStateFloat(RS_FOGSTART, ArgGetFloat(v, 2));
    GPUState_SetRenderStateFloat(RS_FOGEND, ArgGetFloat(v, 3));
}

BUILTIN(F_GpuSetCullmode, 0) {
    SetRender(result, argc, args, RS_CULLMODE, Read::Int, "gpu_set_cullmode() - should be passed a single parameter");
}

BUILTIN(F_GpuSetBlendmode, 0) {
    RValue_SetReal(result, -1);
    if (argc != 1) return ReportRuntimeError("gpu_set_blendmode() - should be passed a single parameter");
    GPUState_SetBlendModePreset(ArgGetInt32(args, 0));
    // Turned off explicitly, or separate alpha factors left on by gpu_set_blendmode_ext_sepalpha
    // would stay in force under the preset.
    GPUState_SetRenderState(RS_SEPALPHAENABLE, 0);
}

BUILTIN(F_GpuSetBlendmodeExt, 0) {
    RValue_SetReal(result, -1);
    // The one setter here that takes a longer array: with four elements the first two are used and
    // the rest ignored.
    const RValue* v = ValuesOf(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                               "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    if (v == nullptr) return;
    const uint32_t source = static_cast<uint32_t>(ArgGetInt32(v, 0));
    const uint32_t destination = static_cast<uint32_t>(ArgGetInt32(v, 1));
    // The same pair serves colour and alpha. After factors 5 and 6, gpu_get_blendmode_ext_sepalpha
    // answers 5, 6, 5, 6.
    SetBlendPairs(source, destination, source, destination, 0);
}

BUILTIN(F_GpuSetBlendmodeExtSepalpha, 0) {
    RValue_SetReal(result, -1);
    const RValue* v =
        ValuesOf(argc, args, 4, false, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                 "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    // All four are converted before the first state is written, in the order source, destination,
    // source alpha, destination alpha.
    uint32_t factors[4];
    for (int32_t i = 0; i < 4; ++i) factors[i] = static_cast<uint32_t>(ArgGetInt32(v, i));
    SetBlendPairs(factors[0], factors[1], factors[2], factors[3], 1);
}

BUILTIN(F_GpuSetColourwriteenable, 0) {
    RValue_SetReal(result, -1);
    const RValue* v = ValuesOf(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                               "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    uint32_t mask = 0;
    // Value i sets bit i when it is not 0: 1, 0, 1, 1 gives 1 + 4 + 8 = 13. Converting to 1 or 0
    // first keeps a value such as 2 from reaching a neighbouring bit.
    for (int32_t i = 0; i < 4; ++i) mask |= (ArgGetInt32(v, i) != 0 ? 1u : 0u) << i;
    GPUState_SetRenderState(RS_COLORWRITEENABLE, mask);
}

BUILTIN(F_GpuSetAlphatestenable, 0) {
    // Stored as 1 or 0, so the flag getter gives back just what was stored.
    SetRender(result, argc, args, RS_ALPHATESTENABLE, Read::Bool,
              "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\false parameter)");
}
BUILTIN(F_GpuSetAlphatestref, 0) {
    SetRender(result, argc, args, RS_ALPHATESTREF, Read::Int,
              "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)");
}

// Sampler state setters.
constexpr std::initializer_list<int32_t> kFilterIds = {SS_MAGFILTER, SS_MINFILTER};
// Both directions are set together, and so are the two filters above; the getters count on this
// when they read only one of each pair.
constexpr std::initializer_list<int32_t> kAddressIds = {SS_ADDRESSU, SS_ADDRESSV};

BUILTIN(F_GpuSetTexfilter, 0) {
    // True becomes 1, the linear filter, for magnifying and minifying alike. The mip filter is a
    // separate state and is not touched.
    SetSamplers(result, argc, args, false, {kFilterIds, Read::Bool}, "gpu_set_texfilter() - should be passed a single parameter");
}
BUILTIN(F_GpuSetTexfilterExt, 0) {
    SetSamplers(result, argc, args, true, {kFilterIds, Read::Bool},
                "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)");
}
BUILTIN(F_GpuSetTexrepeat, 0) {
    // The conversion turns the flag round: repeat true is stored as 0 (wrap) and false as 1
    // (clamp).
    SetSamplers(result, argc, args, false, {kAddressIds, Read::Repeat},
                "gpu_set_texrepeat() - should be passed a single parameter");
}
BUILTIN(F_GpuSetTexrepeatExt, 0) {
    SetSamplers(result, argc, args, true, {kAddressIds, Read::Repeat},
                "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)");
}
BUILTIN(F_GpuSetTexMipFilter, 0) {
    // Takes a filter number and not a flag, unlike gpu_set_texfilter, so it is passed on as an
    // integer.
    SetSamplers(result, argc, args, false, {{SS_MIPFILTER}, Read::Int},
                "gpu_set_texmipfilter() - should be passed a single parameter");
}
BUILTIN(F_GpuSetTexMipFilterExt, 0) {
    SetSamplers(result, argc, args, true, {{SS_MIPFILTER}, Read::Int},
                "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)");
}
BUILTIN(F_GpuSetTexMipBias, 0) {
    // A bias may be fractional or negative, so it is stored as float bits: -0.5 becomes
    // 0xBF000000. The getter must use the float form to undo this.
    SetSamplers(result, argc, args, false, {{SS_MIPBIAS}, Read::Float},
                "gpu_set_texmipbias() - should be passed a single parameter");
}
BUILTIN(F_GpuSetTexMipBiasExt, 0) {
    SetSamplers(result, argc, args, true, {{SS_MIPBIAS}, Read::Float},
                "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)");
}
BUILTIN(F_GpuSetTexMinMip, 0) {
    // The mip limits are kept as floats as well, so that a limit between two levels survives.
    SetSamplers(result, argc, args, false, {{SS_MIPMIP}, Read::Float},
                "gpu_set_texminmip() - should be passed a single parameter");
}
BUILTIN(F_GpuSetTexMinMipExt, 0) {
    SetSamplers(result, argc, args, true, {{SS_MIPMIP}, Read::Float},
                "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)");
}
BUILTIN(F_GpuSetTexMaxMip, 0) {
    SetSamplers(result, argc, args, false, {{SS_MAXMIP}, Read::Float},
                "gpu_set_texmaxmip() - should be passed a single parameter");
}
BUILTIN(F_GpuSetTexMaxMipExt, 0) {
    SetSamplers(result, argc, args, true, {{SS_MAXMIP}, Read::Float},
                "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)");
}
BUILTIN(F_GpuSetTexMaxAniso, 0) {
    // The id in this list is what brings in the 1 to 16 check in SetSamplers.
    SetSamplers(result, argc, args, false, {{SS_MAXANISO}, Read::Int},
                "gpu_set_texmaxaniso() - should be passed a single parameter");
}
BUILTIN(F_GpuSetTexMaxAnisoExt, 0) {
    SetSamplers(result, argc, args, true, {{SS_MAXANISO}, Read::Int},
                "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)");
}
BUILTIN(F_GpuSetTexMipEnable, 0) {
    SetSamplers(result, argc, args, false, {{SS_MIPENABLE}, Read::Int},
                "gpu_set_texmipenable() - should be passed a single parameter");
}
BUILTIN(F_GpuSetTexMipEnableExt, 0) {
    SetSamplers(result, argc, args, true, {{SS_MIPENABLE}, Read::Int},
                "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)");
}

// Render state getters.
BUILTIN(F_GpuGetBlendenable, 0) {
    // These getters need no argument from the script; the state id and the way to show it are
    // fixed here. Switches are shown as 1 or 0, and modes and factors as their stored numbers.
    GetRender(result, argc, RS_BLENDENABLE, Show::Flag, "gpu_get_blendenable() - shouldn't take any arguments");
}
BUILTIN(F_GpuGetZtestenable, 0) {
    GetRender(result, argc, RS_ZTESTENABLE, Show::Flag, "gpu_get_ztestenable() - shouldn't take any arguments");
}
BUILTIN(F_GpuGetZfunc, 0) {
    GetRender(result, argc, RS_ZFUNC, Show::Unsigned, "gpu_get_zfunc() - shouldn't take any arguments");
}
BUILTIN(F_GpuGetZwriteenable, 0) {
    GetRender(result, argc, RS_ZWRITEENABLE, Show::Flag, "gpu_get_zwriteenable() - shouldn't take any arguments");
}

BUILTIN(F_GpuGetFog, 0) {
    // The same order that gpu_set_fog takes, so the array can be passed straight back to it. The
    // colour is the stored word, with the alpha the setter put in, and the distances are turned
    // back from their bits.
    CreateArrayOfReals(result, 4, GPUState_GetRenderState(RS_FOGENABLE) != 0 ? 1.0 : 0.0,
                       static_cast<double>(GPUState_GetRenderState(RS_FOGCOLOR)),
                       ShowValue(GPUState_GetRenderState(RS_FOGSTART), Show::Float),
                       ShowValue(GPUState_GetRenderState(RS_FOGEND), Show::Float));
}

BUILTIN(F_GpuGetCullmode, 0) {
    GetRender(result, argc, RS_CULLMODE, Show::Unsigned, "gpu_get_cullmode() - shouldn't take any arguments");
}

BUILTIN(F_GpuGetBlendmode, 0) {
    RValue_SetReal(result, -1);
    if (argc != 0) return ReportRuntimeError("gpu_get_blendmode() - shouldn't take any arguments");
    // The preset comes from the GPU state's own query and not from one render state, which is why
    // GetRender is not used.
    RValue_SetReal(result, GPUState_BlendModePreset());
}

BUILTIN(F_GpuGetBlendmodeExt, 0) {
    RValue_SetReal(result, -1);
    if (argc != 0) return ReportRuntimeError("gpu_get_blendmode_ext() - shouldn't take any arguments");
    // Two values, source first, which gpu_set_blendmode_ext accepts as its array.
    SetRenderResults(result, {RS_SRCBLEND, RS_DESTBLEND});
}

BUILTIN(F_GpuGetBlendmodeExtSepalpha, 0) {
    RValue_SetReal(result, -1);
    if (argc != 0) return ReportRuntimeError("gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments");
    // Listed in the argument order of the matching setter, so its array can be given back
    // unchanged.
    SetRenderResults(result, {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA});
}

BUILTIN(F_GpuGetBlendmodeSrc, 0) {
    GetRender(result, argc, RS_SRCBLEND, Show::Unsigned, "gpu_get_blendmode_src() - shouldn't take any arguments");
}
BUILTIN(F_GpuGetBlendmodeDest, 0) {
    GetRender(result, argc, RS_DESTBLEND, Show::Unsigned, "gpu_get_blendmode_dest() - shouldn't take any arguments");
}
BUILTIN(F_GpuGetBlendmodeSrcalpha, 0) {
    GetRender(result, argc, RS_SRCBLENDALPHA, Show::Unsigned,
              "gpu_get_blendmode_srcalpha() - shouldn't take any arguments");
}
BUILTIN(F_GpuGetBlendmodeDestalpha, 0) {
    GetRender(result, argc, RS_DESTBLENDALPHA, Show::Unsigned,
              "gpu_get_blendmode_destalpha() - shouldn't take any arguments");
}

BUILTIN(F_GpuGetColourwriteenable, 0) {
    RValue_SetReal(result, 0);
    if (argc != 0) return ReportRuntimeError("gpu_get_colorwriteenable_r() - shouldn't take any arguments");
    // Takes the mask apart as the setter put it together, lowest bit first: 13 gives 1, 0, 1, 1.
    const uint32_t mask = GPUState_GetRenderState(RS_COLORWRITEENABLE);
    CreateArrayOfReals(result, 4, static_cast<double>(mask & 1), static_cast<double>((mask >> 1) & 1),
                       static_cast<double>((mask >> 2) & 1), static_cast<double>((mask >> 3) & 1));
}

BUILTIN(F_GpuGetAlphatestenable, 0) {
    GetRender(result, argc, RS_ALPHATESTENABLE, Show::Flag, "gpu_get_alphatestenable() - shouldn't take any arguments");
}
BUILTIN(F_GpuGetAlphatestref, 0) {
    GetRender(result, argc, RS_ALPHATESTREF, Show::Unsigned, "gpu_get_alphatestref() - shouldn't take any arguments");
}

// Sampler state getters.
BUILTIN(F_GpuGetTexfilter, 0) {
    // Reads the magnifying filter alone, since the setter writes the same value to both. A filter
    // number other than 1 shows as 0.
    GetSampler(result, argc, args, false, SS_MAGFILTER, Show::Linear, 0, "gpu_get_texfilter() - shouldn't take any arguments");
}
BUILTIN(F_GpuGetTexfilterExt, 0) {
    GetSampler(result, argc, args, true, SS_MAGFILTER, Show::Linear, 0,
               "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index");
}
BUILTIN(F_GpuGetTexrepeat, 0) {
    // Only the first address direction is read, as the setter gives both the same mode. The stored
    // 0 (wrap) is shown as 1, which undoes the setter's reversal.
    GetSampler(result, argc, args, false, SS_ADDRESSU, Show::Wraps, 0, "gpu_get_texrepeat() - shouldn't take any arguments");
}
BUILTIN(F_GpuGetTexrepeatExt, 0) {
    GetSampler(result, argc, args, true, SS_ADDRESSU, Show::Wraps, 0,
               "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index");
}
BUILTIN(F_GpuGetTexMipFilter, 0) {
    // The numeric sampler getters fall back to -1, where the two flag-like ones above fall back to
    // 0.
    GetSampler(result, argc, args, false, SS_MIPFILTER, Show::Unsigned, -1,
               "gpu_get_texmipfilter() - shouldn't take any arguments");
}
BUILTIN(F_GpuGetTexMipFilterExt, 0) {
    GetSampler(result, argc, args, true, SS_MIPFILTER, Show::Unsigned, -1,
               "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index");
}
BUILTIN(F_GpuGetTexMipBias, 0) {
    // Turned back from float bits, to match the setter's conversion.
    GetSampler(result, argc, args, false, SS_MIPBIAS, Show::Float, -1,
               "gpu_get_texmipbias() - shouldn't take any parameters");
}
BUILTIN(F_GpuGetTexMipBiasExt, 0) {
    GetSampler(result, argc, args, true, SS_MIPBIAS, Show::Float, -1,
               "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index");
}
BUILTIN(F_GpuGetTexMinMip, 0) {
    GetSampler(result, argc, args, false, SS_MIPMIP, Show::Float, -1, "gpu_get_texminmip() - shouldn't take any parameters");
}
BUILTIN(F_GpuGetTexMinMipExt, 0) {
    GetSampler(result, argc, args, true, SS_MIPMIP, Show::Float, -1,
               "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index");
}
BUILTIN(F_GpuGetTexMaxMip, 0) {
    GetSampler(result, argc, args, false, SS_MAXMIP, Show::Float, -1, "gpu_get_texmaxmip() - shouldn't take any parameters");
}
BUILTIN(F_GpuGetTexMaxMipExt, 0) {
    GetSampler(result, argc, args, true, SS_MAXMIP, Show::Float, -1, "gpu_get_texmaxmip_ext() - should take stage index");
}
BUILTIN(F_GpuGetTexMaxAniso, 0) {
    GetSampler(result, argc, args, false, SS_MAXANISO, Show::Unsigned, -1,
               "gpu_get_texmaxaniso() - shouldn't take any parameters");
}
BUILTIN(F_GpuGetTexMaxAnisoExt, 0) {
    GetSampler(result, argc, args, true, SS_MAXANISO, Show::Unsigned, -1,
               "gpu_get_texmaxaniso_ext() - should take stage index");
}
BUILTIN(F_GpuGetTexMipEnable, 0) {
    GetSampler(result, argc, args, false, SS_MIPENABLE, Show::Unsigned, -1,
               "gpu_get_texmipenable() - shouldn't take any parameters");
}
BUILTIN(F_GpuGetTexMipEnableExt, 0) {
    GetSampler(result, argc, args, true, SS_MIPENABLE, Show::Unsigned, -1,
               "gpu_get_texmipenable_ext() - should take stage index");
}

// These two write no result, so it stays as the caller prepared it. A script pairs them round a
// change of state that should not last.
BUILTIN(F_GpuPushState, 0) { GPUState_Push(); }
BUILTIN(F_GpuPopState, 0) { GPUState_Pop(); }

// The answer is the index of a ds_map holding the state, in the form gpu_set_state reads.
BUILTIN(F_GpuGetState, 0) { RValue_SetReal(result, GPUState_ToDsMap()); }

BUILTIN(F_GpuSetState, 0) {
    RValue_SetReal(result, -1);
    if (argc != 1) return ReportRuntimeError("gpu_set_state() - wrong number of arguments - should take ds_map");
    // The conversion reports a bad map index by answering false, which becomes a script error
    // here; the result is -1 either way.
    if (!GPUState_FromDsMap(ArgGetInt32(args, 0))) ReportRuntimeError("gpu_set_state() - ds_map index is invalid");
}

BUILTIN(F_DrawFlush, 0) {
    GR_FlushBatch();
    RValue_SetReal(result, 0);
}

BUILTIN(F_DrawTextureFlush, 0) {
    // Flushed first, so that vertices still waiting in the batch are drawn before the textures
    // they use are flushed.
    GR_FlushBatch();
    Texture_FlushAll(false);
    RValue_SetReal(result, 0);
    Debug_AddEngineMessage(DEBUG_MESSAGE_SURFACES, "Flushed all textures");
}

// A row is the script name, the routine and the argument count. These rows name no condition and
// so take the row type's default, unlike the longer table below.
constexpr BuiltinRow kDrawFlushBuiltins[] = {
    {"draw_texture_flush", F_DrawTextureFlush, 0},
    {"draw_flush", F_DrawFlush, 0},
};

constexpr BuiltinWhen kNewer = BuiltinWhen::NewerFormat;

// A count of -1 marks the routines that accept loose values or one array and check the count
// themselves through ValuesOf. Several names share a routine, such as the two spellings of colour
// and texfilter beside tex_filter. A new setter needs its row here to be reachable by scripts,
// with the count its own check expects: 1, or 2 for a per-stage form.
constexpr BuiltinRow kGpuStateBuiltins[] = {
    {"gpu_set_blendenable", F_GpuSetBlendenable, 1, kNewer},
    {"gpu_set_ztestenable", F_GpuSetZtestenable, 1, kNewer},
    {"gpu_set_zfunc", F_GpuSetZfunc, 1, kNewer},
    {"gpu_set_zwriteenable", F_GpuSetZwriteenable, 1, kNewer},
    {"gpu_set_fog", F_GpuSetFog, -1, kNewer},
    {"gpu_set_cullmode", F_GpuSetCullmode, 1, kNewer},
    {"gpu_set_blendmode", F_GpuSetBlendmode, 1, kNewer},
    {"gpu_set_blendmode_ext", F_GpuSetBlendmodeExt, -1, kNewer},
    {"gpu_set_blendmode_ext_sepalpha", F_GpuSetBlendmodeExtSepalpha, -1, kNewer},
    {"gpu_set_colorwriteenable", F_GpuSetColourwriteenable, -1, kNewer},
    {"gpu_set_colourwriteenable", F_GpuSetColourwriteenable, -1, kNewer},
    {"gpu_set_alphatestenable", F_GpuSetAlphatestenable, 1, kNewer},
    {"gpu_set_alphatestref", F_GpuSetAlphatestref, 1, kNewer},
    {"gpu_set_texfilter", F_GpuSetTexfilter, 1, kNewer},
    {"gpu_set_tex_filter", F_GpuSetTexfilter, 1, kNewer},
    {"gpu_set_texfilter_ext", F_GpuSetTexfilterExt, 2, kNewer},
    {"gpu_set_tex_filter_ext", F_GpuSetTexfilterExt, 2, kNewer},
    {"gpu_set_texrepeat", F_GpuSetTexrepeat, 1, kNewer},
    {"gpu_set_tex_repeat", F_GpuSetTexrepeat, 1, kNewer},
    {"gpu_set_texrepeat_ext", F_GpuSetTexrepeatExt, 2, kNewer},
    {"gpu_set_tex_repeat_ext", F_GpuSetTexrepeatExt, 2, kNewer},
    {"gpu_set_tex_mip_filter", F_GpuSetTexMipFilter, 1, kNewer},
    {"gpu_set_tex_mip_filter_ext", F_GpuSetTexMipFilterExt, 2, kNewer},
    {"gpu_set_tex_mip_bias", F_GpuSetTexMipBias, 1, kNewer},
    {"gpu_set_tex_mip_bias_ext", F_GpuSetTexMipBiasExt, 2, kNewer},
    {"gpu_set_tex_min_mip", F_GpuSetTexMinMip, 1, kNewer},
    {"gpu_set_tex_min_mip_ext", F_GpuSetTexMinMipExt, 2, kNewer},
    {"gpu_set_tex_max_mip", F_GpuSetTexMaxMip, 1, kNewer},
    {"gpu_set_tex_max_mip_ext", F_GpuSetTexMaxMipExt, 2, kNewer},
    {"gpu_set_tex_max_aniso", F_GpuSetTexMaxAniso, 1, kNewer},
    {"gpu_set_tex_max_aniso_ext", F_GpuSetTexMaxAnisoExt, 2, kNewer},
    {"gpu_set_tex_mip_enable", F_GpuSetTexMipEnable, 1, kNewer},
    {"gpu_set_tex_mip_enable_ext", F_GpuSetTexMipEnableExt, 2, kNewer},
    {"gpu_get_blendenable", F_GpuGetBlendenable, 0, kNewer},
    {"gpu_get_ztestenable", F_GpuGetZtestenable, 0, kNewer},
    {"gpu_get_zfunc", F_GpuGetZfunc, 0, kNewer},
    {"gpu_get_zwriteenable", F_GpuGetZwriteenable, 0, kNewer},
    {"gpu_get_fog", F_GpuGetFog, 0, kNewer},
    {"gpu_get_cullmode", F_GpuGetCullmode, 0, kNewer},
    {"gpu_get_blendmode", F_GpuGetBlendmode, 0, kNewer},
    {"gpu_get_blendmode_ext", F_GpuGetBlendmodeExt, 0, kNewer},
    {"gpu_get_blendmode_ext_sepalpha", F_GpuGetBlendmodeExtSepalpha, 0, kNewer},
    {"gpu_get_blendmode_src", F_GpuGetBlendmodeSrc, 0, kNewer},
    {"gpu_get_blendmode_dest", F_GpuGetBlendmodeDest, 0, kNewer},
    {"gpu_get_blendmode_srcalpha", F_GpuGetBlendmodeSrcalpha, 0, kNewer},
    {"gpu_get_blendmode_destalpha", F_GpuGetBlendmodeDestalpha, 0, kNewer},
    {"gpu_get_colorwriteenable", F_GpuGetColourwriteenable, 0, kNewer},
    {"gpu_get_colourwriteenable", F_GpuGetColourwriteenable, 0, kNewer},
    {"gpu_get_alphatestenable", F_GpuGetAlphatestenable, 0, kNewer},
    {"gpu_get_alphatestref", F_GpuGetAlphatestref, 0, kNewer},
    {"gpu_get_texfilter", F_GpuGetTexfilter, 0, kNewer},
    {"gpu_get_tex_filter", F_GpuGetTexfilter, 0, kNewer},
    {"gpu_get_texfilter_ext", F_GpuGetTexfilterExt, 1, kNewer},
    {"gpu_get_tex_filter_ext", F_GpuGetTexfilterExt, 1, kNewer},
    {"gpu_get_texrepeat", F_GpuGetTexrepeat, 0, kNewer},
    {"gpu_get_tex_repeat", F_GpuGetTexrepeat, 0, kNewer},
    {"gpu_get_texrepeat_ext", F_GpuGetTexrepeatExt, 1, kNewer},
    {"gpu_get_tex_repeat_ext", F_GpuGetTexrepeatExt, 1, kNewer},
    {"gpu_get_tex_mip_filter", F_GpuGetTexMipFilter, 0, kNewer},
    {"gpu_get_tex_mip_filter_ext", F_GpuGetTexMipFilterExt, 1, kNewer},
    {"gpu_get_tex_mip_bias", F_GpuGetTexMipBias, 0, kNewer},
    {"gpu_get_tex_mip_bias_ext", F_GpuGetTexMipBiasExt, 1, kNewer},
    {"gpu_get_tex_min_mip", F_GpuGetTexMinMip, 0, kNewer},
    {"gpu_get_tex_min_mip_ext", F_GpuGetTexMinMipExt, 1, kNewer},
    {"gpu_get_tex_max_mip", F_GpuGetTexMaxMip, 0, kNewer},
    {"gpu_get_tex_max_mip_ext", F_GpuGetTexMaxMipExt, 1, kNewer},
    {"gpu_get_tex_max_aniso", F_GpuGetTexMaxAniso, 0, kNewer},
    {"gpu_get_tex_max_aniso_ext", F_GpuGetTexMaxAnisoExt, 1, kNewer},
    {"gpu_get_tex_mip_enable", F_GpuGetTexMipEnable, 0, kNewer},
    {"gpu_get_tex_mip_enable_ext", F_GpuGetTexMipEnableExt, 1, kNewer},
    {"gpu_push_state", F_GpuPushState, 0, kNewer},
    {"gpu_pop_state", F_GpuPopState, 0, kNewer},
    {"gpu_get_state", F_GpuGetState, 0, kNewer},
    {"gpu_set_state", F_GpuSetState, 1, kNewer},
};

} // namespace

// The spans refer to constant tables with static storage, so they stay valid for the whole run and
// need no copy.
std::span<const BuiltinRow> DrawFlushBuiltins() { return kDrawFlushBuiltins; }
std::span<const BuiltinRow> GpuStateBuiltins() { return kGpuStateBuiltins; }
