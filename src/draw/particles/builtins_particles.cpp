// The particle and effect built-ins. Each reads its arguments from the last to the first, so that
// a wrongly typed later argument is reported before an earlier one, and calls one routine of the
// particle module; ids, counts and truths come back as reals.
#include <cstddef>
#include <tuple>
#include <utility>

#include "draw/draw_registrars.h"
#include "draw/particles/particles.h"
#include "rooms/layers/builtins_layer_support.h"
#include "rooms/layers/layers.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"

namespace {

// Only declared, with the three specialisations below as its definitions: a Backwards list naming
// another type, such as double, would compile its call but find nothing to link against.
// Supporting a new argument type means adding a specialisation here.
template <typename V>
V ReadArgument(const RValue* args, int32_t i);
template <>
int32_t ReadArgument<int32_t>(const RValue* args, int32_t i) {
    return ArgGetInt32(args, i);
}
template <>
float ReadArgument<float>(const RValue* args, int32_t i) {
    return ArgGetFloat(args, i);
}
template <>
bool ReadArgument<bool>(const RValue* args, int32_t i) {
    return ArgGetBool(args, i);
}

// The comma fold runs left to right, over the indexes from the last down.
template <typename... T, size_t... K>
std::tuple<T...> ReadBackwardsAt(const RValue* args, std::index_sequence<K...>) {
    // Default-filled first, then overwritten slot by slot. Passing the reads as arguments of one
    // function call would lose the reading order, since C++ does not fix the order in which
    // function arguments are evaluated.
    std::tuple<T...> values;
    // For three types n is 3 and K runs 0, 1, 2, so the indexes read are 2, 1, 0. Each value still
    // lands in the slot of its own index, so the tuple keeps the script's argument order.
    constexpr size_t n = sizeof...(T);
    ((std::get<n - 1 - K>(values) =
          ReadArgument<std::tuple_element_t<n - 1 - K, std::tuple<T...>>>(args, static_cast<int32_t>(n - 1 - K))),
     ...);
    return values;
}

// The type list mirrors the script call: one type per argument, in script order. It has to fit the
// routine given to std::apply, and its length alone decides how many entries of args are read, so
// a list longer than the call's argument count would read past the arguments.
template <typename... T>
std::tuple<T...> Backwards(const RValue* args) {
    return ReadBackwardsAt<T...>(args, std::index_sequence_for<T...>{});
}

using Int = int32_t;

} // namespace

BUILTIN(F_PartTypeCreate, 0) { RValue_SetReal(result, ParticleType_Create()); }
BUILTIN(F_PartTypeDestroy, 1) { ParticleType_Destroy(ArgGetInt32(args, 0)); }
BUILTIN(F_PartTypeExists, 1) { RValue_SetReal(result, ParticleType_Exists(ArgGetInt32(args, 0)) ? 1 : 0); }
BUILTIN(F_PartTypeClear, 1) { ParticleType_Clear(ArgGetInt32(args, 0)); }
BUILTIN(F_PartTypeShape, 2) { std::apply(ParticleType_SetShape, Backwards<Int, Int>(args)); }
// Reads run 4, 3, 2 as bools, then 1 and 0 as integers, before ParticleType_SetSprite is called
// once with all five in order. If a read raises an error, the particle type is left untouched,
// because that call has not happened yet.
BUILTIN(F_PartTypeSprite, 5) { std::apply(ParticleType_SetSprite, Backwards<Int, Int, bool, bool, bool>(args)); }
BUILTIN(F_PartTypeSize, 5) { std::apply(ParticleType_SetSize, Backwards<Int, float, float, float, float>(args)); }
BUILTIN(F_PartTypeScale, 3) { std::apply(ParticleType_SetScale, Backwards<Int, float, float>(args)); }
BUILTIN(F_PartTypeLife, 3) { std::apply(ParticleType_SetLife, Backwards<Int, Int, Int>(args)); }
BUILTIN(F_PartTypeStep, 3) { std::apply(ParticleType_SetStep, Backwards<Int, Int, Int>(args)); }
BUILTIN(F_PartTypeDeath, 3) { std::apply(ParticleType_SetDeath, Backwards<Int, Int, Int>(args)); }
BUILTIN(F_PartTypeSpeed, 5) { std::apply(ParticleType_SetSpeed, Backwards<Int, float, float, float, float>(args)); }
BUILTIN(F_PartTypeDirection, 5) {
    std::apply(ParticleType_SetDirection, Backwards<Int, float, float, float, float>(args));
}
BUILTIN(F_PartTypeOrientation, 6) {
    // The trailing bool is index 5 and so is read first; the four floats follow from index 4 to 1,
    // and the integer at index 0 comes last.
    std::apply(ParticleType_SetOrientation, Backwards<Int, float, float, float, float, bool>(args));
}
BUILTIN(F_PartTypeGravity, 3) { std::apply(ParticleType_SetGravity, Backwards<Int, float, float>(args)); }
BUILTIN(F_PartTypeColourMix, 3) { std::apply(ParticleType_SetColourMix, Backwards<Int, Int, Int>(args)); }
BUILTIN(F_PartTypeColourRGB, 7) {
    // Seven integers, passed on as they were read. No range is applied here, so any limiting of
    // the values is up to ParticleType_SetColourRGB.
    std::apply(ParticleType_SetColourRGB, Backwards<Int, Int, Int, Int, Int, Int, Int>(args));
}
BUILTIN(F_PartTypeColourHSV, 7) {
    std::apply(ParticleType_SetColourHSV, Backwards<Int, Int, Int, Int, Int, Int, Int>(args));
}
BUILTIN(F_PartTypeColour1, 2) { std::apply(ParticleType_SetColour1, Backwards<Int, Int>(args)); }
BUILTIN(F_PartTypeColour2, 3) { std::apply(ParticleType_SetColour2, Backwards<Int, Int, Int>(args)); }
BUILTIN(F_PartTypeColour3, 4) { std::apply(ParticleType_SetColour3, Backwards<Int, Int, Int, Int>(args)); }
BUILTIN(F_PartTypeAlpha1, 2) { std::apply(ParticleType_SetAlpha1, Backwards<Int, float>(args)); }
BUILTIN(F_PartTypeAlpha2, 3) { std::apply(ParticleType_SetAlpha2, Backwards<Int, float, float>(args)); }
BUILTIN(F_PartTypeAlpha3, 4) { std::apply(ParticleType_SetAlpha3, Backwards<Int, float, float, float>(args)); }
BUILTIN(F_PartTypeBlend, 2) { std::apply(ParticleType_SetBlend, Backwards<Int, bool>(args)); }

// Compared with F_PartSystemCreateLayer, -1 takes the place of the layer id and true that of the
// persistent flag, so a system made this way is given no layer from here.
BUILTIN(F_PartSystemCreate, 0) { RValue_SetReal(result, ParticleSystem_Create(-1, true)); }
BUILTIN(F_PartSystemDestroy, 1) { ParticleSystem_Destroy(ArgGetInt32(args, 0)); }
BUILTIN(F_PartSystemExists, 1) { RValue_SetReal(result, ParticleSystem_Exists(ArgGetInt32(args, 0)) ? 1 : 0); }
BUILTIN(F_PartSystemClear, 1) { ParticleSystem_Clear(ArgGetInt32(args, 0), true); }
BUILTIN(F_PartSystemDrawOrder, 2) { std::apply(ParticleSystem_SetDrawOrder, Backwards<Int, bool>(args)); }
// Depth is read as a float, so a fractional depth such as 0.5 is passed on unrounded.
BUILTIN(F_PartSystemDepth, 2) { std::apply(ParticleSystem_SetDepth, Backwards<Int, float>(args)); }
BUILTIN(F_PartSystemPosition, 3) { std::apply(ParticleSystem_SetPosition, Backwards<Int, float, float>(args)); }
BUILTIN(F_PartSystemAutomaticUpdate, 2) { std::apply(ParticleSystem_SetAutoUpdate, Backwards<Int, bool>(args)); }
BUILTIN(F_PartSystemAutomaticDraw, 2) { std::apply(ParticleSystem_SetAutoDraw, Backwards<Int, bool>(args)); }
BUILTIN(F_PartSystemUpdate, 1) { ParticleSystem_Update(ArgGetInt32(args, 0)); }
// Draws even a system whose automatic drawing is off, as ParticleSystem_DrawIt does not look at
// that flag.
BUILTIN(F_PartSystemDrawIt, 1) { ParticleSystem_DrawIt(ArgGetInt32(args, 0)); }

// The layer by name or id in the target room of the layer built-ins; -1 and no system without it.
BUILTIN(F_PartSystemCreateLayer, 1) {
    // The flag is optional: argc is checked before index 1 is touched, and a call with the layer
    // alone asks for a system that is not persistent. Reading it before the layer keeps the
    // last-to-first order.
    const bool persistent = argc >= 2 && ArgGetBool(args, 1);
    const CLayer* layer = LayerBuiltin_Layer(Layer_GetTargetRoom(), args, 0);
    RValue_SetReal(result, layer == nullptr ? -1 : ParticleSystem_Create(layer->m_id, persistent));
}
BUILTIN(F_PartSystemGetLayer, 1) { RValue_SetReal(result, ParticleSystem_GetLayer(ArgGetInt32(args, 0))); }
// Answers -1 whatever it did.
BUILTIN(F_PartSystemLayer, 2) {
    RValue_SetReal(result, -1);
    const CLayer* layer = LayerBuiltin_Layer(Layer_GetTargetRoom(), args, 1);
    // Read after the layer argument, which is index 1, and read even when no layer was found, so a
    // wrongly typed system id is still reported.
    const int32_t system = ArgGetInt32(args, 0);
    if (layer != nullptr) ParticleSystem_SetLayer(system, layer->m_id);
}

BUILTIN(F_PartParticlesCreate, 5) { std::apply(Particles_Create, Backwards<Int, float, float, Int, Int>(args)); }
BUILTIN(F_PartParticlesCreateColour, 6) {
    // Unpacked by name rather than applied, so that the colour alone can be converted. It is read
    // as a signed integer and the cast keeps its bits: -1 becomes 0xFFFFFFFF.
    const auto [system, x, y, type, colour, number] = Backwards<Int, float, float, Int, Int, Int>(args);
    Particles_CreateColour(system, x, y, type, static_cast<uint32_t>(colour), number);
}
BUILTIN(F_PartParticlesClear, 1) { Particles_Clear(ArgGetInt32(args, 0)); }
BUILTIN(F_PartParticlesCount, 1) { RValue_SetReal(result, Particles_Count(ArgGetInt32(args, 0))); }

BUILTIN(F_PartEmitterCreate, 1) { RValue_SetReal(result, ParticleEmitter_Create(ArgGetInt32(args, 0))); }
BUILTIN(F_PartEmitterDestroy, 2) { std::apply(ParticleEmitter_Destroy, Backwards<Int, Int>(args)); }
BUILTIN(F_PartEmitterDestroyAll, 1) { ParticleEmitter_DestroyAll(ArgGetInt32(args, 0)); }
BUILTIN(F_PartEmitterExists, 2) {
    RValue_SetReal(result, std::apply(ParticleEmitter_Exists, Backwards<Int, Int>(args)) ? 1 : 0);
}
BUILTIN(F_PartEmitterClear, 2) { std::apply(ParticleEmitter_Clear, Backwards<Int, Int>(args)); }
BUILTIN(F_PartEmitterRegion, 8) {
    // Indexes 7 and 6 are integers, 5 down to 2 floats, 1 and 0 integers. Swapping two neighbours
    // of the same type would still compile, so the order has to be checked by eye against
    // ParticleEmitter_SetRegion.
    std::apply(ParticleEmitter_SetRegion, Backwards<Int, Int, float, float, float, float, Int, Int>(args));
}
BUILTIN(F_PartEmitterBurst, 4) { std::apply(ParticleEmitter_Burst, Backwards<Int, Int, Int, Int>(args)); }
BUILTIN(F_PartEmitterStream, 4) { std::apply(ParticleEmitter_Stream, Backwards<Int, Int, Int, Int>(args)); }

namespace {

// Serves both effect built-ins: below is fixed by the calling built-in and is not a script
// argument, so the script's five arguments still start at index 0 with kind.
void CreateEffect(bool below, const RValue* args) {
    const auto [kind, x, y, size, colour] = Backwards<Int, float, float, Int, Int>(args);
    Effect_Create(below, kind, x, y, size, static_cast<uint32_t>(colour));
}

} // namespace

BUILTIN(F_EffectCreateBelow, 5) { CreateEffect(true, args); }
BUILTIN(F_EffectCreateAbove, 5) { CreateEffect(false, args); }
BUILTIN(F_EffectClear, 0) { Effect_Clear(); }

namespace {

// Each row ties a script name to its routine and argument count. The color and colour spellings
// are separate rows sharing one routine, so a change to one row has to be repeated in its twin.
// The three rows marked NewerFormat are the ones that deal with layers.
constexpr BuiltinRow kParticleBuiltins[] = {
    {"part_type_create", F_PartTypeCreate, 0},
    {"part_type_destroy", F_PartTypeDestroy, 1},
    {"part_type_exists", F_PartTypeExists, 1},
    {"part_type_clear", F_PartTypeClear, 1},
    {"part_type_shape", F_PartTypeShape, 2},
    {"part_type_sprite", F_PartTypeSprite, 5},
    {"part_type_size", F_PartTypeSize, 5},
    {"part_type_scale", F_PartTypeScale, 3},
    {"part_type_life", F_PartTypeLife, 3},
    {"part_type_step", F_PartTypeStep, 3},
    {"part_type_death", F_PartTypeDeath, 3},
    {"part_type_speed", F_PartTypeSpeed, 5},
    {"part_type_direction", F_PartTypeDirection, 5},
    {"part_type_orientation", F_PartTypeOrientation, 6},
    {"part_type_gravity", F_PartTypeGravity, 3},
    {"part_type_color_mix", F_PartTypeColourMix, 3},
    {"part_type_color_rgb", F_PartTypeColourRGB, 7},
    {"part_type_color_hsv", F_PartTypeColourHSV, 7},
    {"part_type_color1", F_PartTypeColour1, 2},
    {"part_type_color2", F_PartTypeColour2, 3},
    {"part_type_color3", F_PartTypeColour3, 4},
    {"part_type_colour_mix", F_PartTypeColourMix, 3},
    {"part_type_colour_rgb", F_PartTypeColourRGB, 7},
    {"part_type_colour_hsv", F_PartTypeColourHSV, 7},
    {"part_type_colour1", F_PartTypeColour1, 2},
    {"part_type_colour2", F_PartTypeColour2, 3},
    {"part_type_colour3", F_PartTypeColour3, 4},
    {"part_type_alpha1", F_PartTypeAlpha1, 2},
    {"part_type_alpha2", F_PartTypeAlpha2, 3},
    {"part_type_alpha3", F_PartTypeAlpha3, 4},
    {"part_type_blend", F_PartTypeBlend, 2},
    {"part_system_create", F_PartSystemCreate, 0},
    {"part_system_destroy", F_PartSystemDestroy, 1},
    {"part_system_exists", F_PartSystemExists, 1},
    {"part_system_clear", F_PartSystemClear, 1},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2},
    {"part_system_depth", F_PartSystemDepth, 2},
    {"part_system_position", F_PartSystemPosition, 3},
    {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2},
    {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2},
    {"part_system_update", F_PartSystemUpdate, 1},
    {"part_system_drawit", F_PartSystemDrawIt, 1},
    {"part_system_create_layer", F_PartSystemCreateLayer, 2, BuiltinWhen::NewerFormat},
    {"part_system_get_layer", F_PartSystemGetLayer, 1, BuiltinWhen::NewerFormat},
    {"part_system_layer", F_PartSystemLayer, 2, BuiltinWhen::NewerFormat},
    {"part_particles_create", F_PartParticlesCreate, 5},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6},
    {"part_particles_clear", F_PartParticlesClear, 1},
    {"part_particles_count", F_PartParticlesCount, 1},
    {"part_emitter_create", F_PartEmitterCreate, 1},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1},
    {"part_emitter_exists", F_PartEmitterExists, 2},
    {"part_emitter_clear", F_PartEmitterClear, 2},
    {"part_emitter_region", F_PartEmitterRegion, 8},
    {"part_emitter_burst", F_PartEmitterBurst, 4},
    {"part_emitter_stream", F_PartEmitterStream, 4},
    {"effect_create_below", F_EffectCreateBelow, 5},
    {"effect_create_above", F_EffectCreateAbove, 5},
    {"effect_clear", F_EffectClear, 0},
};

} // namespace

// Adds the whole table in one call, so a routine without a row in kParticleBuiltins is not
// registered from here.
void RegisterParticleFunctions() { Function_AddTable(kParticleBuiltins); }
