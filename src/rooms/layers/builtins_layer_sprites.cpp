// The sprite- and sequence-element built-ins. A sprite built-in acts only on an element of kind 4,
// a sequence built-in only on one of kind 8; otherwise nothing happens. The sequence built-ins that
// reach a sequence instance or a sequence asset do so through the sequences' hooks.
#include "foundation/text/console.h"
#include "objects/objects_hooks.h"
#include "rooms/layers/builtins_layer_support.h"
#include "rooms/layers/layer_builtin_tables.h"
#include "rooms/layers/layers.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

namespace {

// Bits of a sequence element's script-change mask: which placements a script has set.
constexpr uint32_t kChangedRotation = 0x100;
// The x and y setters share this bit, so setting one of them marks the whole position as changed
// by a script.
constexpr uint32_t kChangedPosition = 0x4000;
// Shared in the same way by the xscale and yscale setters.
constexpr uint32_t kChangedScale = 0x8000;

// Common start of the element built-ins in this file. The fallback is written first, so the result
// is set even when null comes back. Null covers a wrong argument count, no target room, an unknown
// id and an element of another kind, without telling them apart. T and kind have to be passed as a
// matching pair.
template <typename T>
T* ElementCall(RValue* result, double fallback, int32_t argc, int32_t count, const RValue* args, LayerElementType kind) {
    if (!LayerBuiltin_Begin(result, fallback, argc, count)) return nullptr;
    return LayerBuiltin_ElementOf<T>(Layer_GetTargetRoom(), args, 0, kind);
}

// Fixes the sprite class and the sprite kind together, so the callers cannot mismatch them. The
// fallback comes last because only F_LayerSpriteIndex gives one other than -1.
CLayerSpriteElement* SpriteOf(RValue* result, int32_t argc, int32_t count, const RValue* args, double fallback = -1) {
    return ElementCall<CLayerSpriteElement>(result, fallback, argc, count, args, LAYER_ELEMENT_SPRITE);
}

// The arguments are layer, x, y and sprite. The result is the new element's id, or -1 if none was
// made. Fields not set here keep what Layer_NewSpriteElement gave them.
BUILTIN(F_LayerSpriteCreate, 4) {
    if (!LayerBuiltin_Begin(result, -1, argc, 4)) return;
    CRoom* room = Layer_GetTargetRoom();
    // A missing room ends quietly with -1, while a missing layer in an existing room is reported
    // as a runtime error.
    if (room == nullptr) return;
    CLayer* layer = LayerBuiltin_Layer(room, args, 0);
    if (layer == nullptr)
        return ReportRuntimeError("layer_sprite_create() - could not find specified layer in current room\n");
    CLayerSpriteElement* e = Layer_NewSpriteElement();
    e->m_spriteIndex = ArgGetInt32(args, 3);
    e->m_x = ArgGetFloat(args, 1);
    e->m_y = ArgGetFloat(args, 2);
    // Adding comes last: it assigns the id and, in the current room, initialises the element, so
    // the sprite and position must be in place by then.
    RValue_SetReal(result, LayerBuiltin_AddElement(room, layer, e));
}

// Destroys the element of that id whatever its kind; an instance element only loses its link.
BUILTIN(F_LayerElementDestroy, 1) {
    // The result stays -1 even after an element has been destroyed. Both the sprite and the
    // sequence tables register this routine.
    if (!LayerBuiltin_Begin(result, -1, argc, 1)) return;
    Layer_DestroyElement(Layer_GetTargetRoom(), ArgGetInt32(args, 0), true, false);
}

// Gives 1 only if the element is on the given layer and is of this kind. The id of a sequence
// element passed to layer_sprite_exists gives 0, as does a sprite element on another layer.
template <LayerElementType Kind>
void Exists(RValue* result, int32_t argc, const RValue* args) {
    if (!LayerBuiltin_Begin(result, 0, argc, 2)) return;
    CLayer* layer = LayerBuiltin_Layer(Layer_GetTargetRoom(), args, 0);
    if (layer != nullptr && LayerBuiltin_LayerHolds(layer, ArgGetInt32(args, 1), Kind)) RValue_SetReal(result, 1);
}

BUILTIN(F_LayerSpriteExists, 2) { Exists<LAYER_ELEMENT_SPRITE>(result, argc, args); }

BUILTIN(F_LayerSpriteGetId, 2) {
    if (!LayerBuiltin_Begin(result, -1, argc, 2)) return;
    CLayer* layer = LayerBuiltin_Layer(Layer_GetTargetRoom(), args, 0);
    const CLayerElementBase* e = Layer_FindElementByName(layer, ArgGetString(args, 1));
    // If the name leads to an element of another kind, the search does not go on and the result
    // stays -1.
    if (e != nullptr && e->m_type == LAYER_ELEMENT_SPRITE) RValue_SetReal(result, e->m_id);
}

// Swaps the sprite index alone; image index, speed, scale and the other fields are not reset.
BUILTIN(F_LayerSpriteChange, 2) {
    if (CLayerSpriteElement* e = SpriteOf(result, argc, 2, args)) e->m_spriteIndex = ArgGetInt32(args, 1);
}

// The image index goes through LayerSprite_SetImageIndex instead of being stored directly like the
// float fields below. The fallback here is 0 and nothing replaces it, so the call returns 0 on
// success as well.
BUILTIN(F_LayerSpriteIndex, 2) {
    if (CLayerSpriteElement* e = SpriteOf(result, argc, 2, args, 0)) LayerSprite_SetImageIndex(e, ArgGetFloat(args, 1));
}

// In this file only sprite elements are set this way. Sequence elements go through SetPlacement,
// because their change mask has to be updated along with the field.
template <typename T, float T::*Field>
void SetFloat(RValue* result, int32_t argc, const RValue* args, LayerElementType kind) {
    if (T* e = ElementCall<T>(result, -1, argc, 2, args, kind)) e->*Field = ArgGetFloat(args, 1);
}

// Serves sprite and sequence elements alike, since reading needs no change mask. The value is the
// stored field, or -1 when no element fits.
template <typename T, float T::*Field>
void GetFloat(RValue* result, int32_t argc, const RValue* args, LayerElementType kind) {
    if (T* e = ElementCall<T>(result, -1, argc, 1, args, kind)) RValue_SetReal(result, e->*Field);
}

// Supplies the class and kind, so that each built-in below names only its field.
template <float CLayerSpriteElement::*Field>
void SetSprite(RValue* result, int32_t argc, const RValue* args) {
    SetFloat<CLayerSpriteElement, Field>(result, argc, args, LAYER_ELEMENT_SPRITE);
}

template <float CLayerSpriteElement::*Field>
void GetSprite(RValue* result, int32_t argc, const RValue* args) {
    GetFloat<CLayerSpriteElement, Field>(result, argc, args, LAYER_ELEMENT_SPRITE);
}

BUILTIN(F_LayerSpriteSpeed, 2) { SetSprite<&CLayerSpriteElement::m_imageSpeed>(result, argc, args); }
BUILTIN(F_LayerSpriteXscale, 2) { SetSprite<&CLayerSpriteElement::m_xscale>(result, argc, args); }
BUILTIN(F_LayerSpriteYscale, 2) { SetSprite<&CLayerSpriteElement::m_yscale>(result, argc, args); }
BUILTIN(F_LayerSpriteAngle, 2) { SetSprite<&CLayerSpriteElement::m_angle>(result, argc, args); }
BUILTIN(F_LayerSpriteAlpha, 2) { SetSprite<&CLayerSpriteElement::m_alpha>(result, argc, args); }
BUILTIN(F_LayerSpriteX, 2) { SetSprite<&CLayerSpriteElement::m_x>(result, argc, args); }
BUILTIN(F_LayerSpriteY, 2) { SetSprite<&CLayerSpriteElement::m_y>(result, argc, args); }

BUILTIN(F_LayerSpriteBlend, 2) {
    // The cast keeps the bit pattern: 255 is stored as 0x000000FF and -1 as 0xFFFFFFFF.
    if (CLayerSpriteElement* e = SpriteOf(result, argc, 2, args)) e->m_colour = static_cast<uint32_t>(ArgGetInt32(args, 1));
}

// Read directly, because GetSprite takes float members only; the blend getter below does the same.
BUILTIN(F_LayerSpriteGetSprite, 1) {
    if (CLayerSpriteElement* e = SpriteOf(result, argc, 1, args)) RValue_SetReal(result, e->m_spriteIndex);
}

// Returns the stored index as it is, so a fractional value is not rounded here.
BUILTIN(F_LayerSpriteGetIndex, 1) { GetSprite<&CLayerSpriteElement::m_imageIndex>(result, argc, args); }
BUILTIN(F_LayerSpriteGetSpeed, 1) { GetSprite<&CLayerSpriteElement::m_imageSpeed>(result, argc, args); }
BUILTIN(F_LayerSpriteGetXscale, 1) { GetSprite<&CLayerSpriteElement::m_xscale>(result, argc, args); }
BUILTIN(F_LayerSpriteGetYscale, 1) { GetSprite<&CLayerSpriteElement::m_yscale>(result, argc, args); }
BUILTIN(F_LayerSpriteGetAngle, 1) { GetSprite<&CLayerSpriteElement::m_angle>(result, argc, args); }
BUILTIN(F_LayerSpriteGetAlpha, 1) { GetSprite<&CLayerSpriteElement::m_alpha>(result, argc, args); }
BUILTIN(F_LayerSpriteGetX, 1) { GetSprite<&CLayerSpriteElement::m_x>(result, argc, args); }
BUILTIN(F_LayerSpriteGetY, 1) { GetSprite<&CLayerSpriteElement::m_y>(result, argc, args); }

BUILTIN(F_LayerSpriteGetBlend, 1) {
    if (CLayerSpriteElement* e = SpriteOf(result, argc, 1, args)) RValue_SetReal(result, e->m_colour);
}

BUILTIN(F_LayerSequenceExists, 2) { Exists<LAYER_ELEMENT_SEQUENCE>(result, argc, args); }

// The arguments are layer, x, y and sequence. Here a missing room is reported with the same
// message as a missing layer, while layer_sprite_create stays quiet about a missing room.
BUILTIN(F_LayerSequenceCreate, 4) {
    if (!LayerBuiltin_Begin(result, -1, argc, 4)) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = room != nullptr ? LayerBuiltin_Layer(room, args, 0) : nullptr;
    if (layer == nullptr)
        return ReportRuntimeError("layer_sequence_create() - could not find specified layer in current room");
    const SequencePlayback* playback = ObjectsHooks_Get().sequencePlayback;
    // The hook gets the raw argument and decides how to read it as a sequence. With no playback
    // hook installed the index is -1, and the call ends as it would for an unknown sequence.
    const int32_t sequence = playback != nullptr ? playback->sequenceArgument(&args[3]) : -1;
    // Checked before the element is made, so a failed call leaves nothing to release. Index 0 is
    // valid.
    if (sequence < 0) return ReportRuntimeError("layer_sequence_create() - couldn't find specified sequence\n");
    CLayerSequenceElement* e = Layer_NewSequenceElement();
    e->m_sequenceIndex = sequence;
    e->m_x = static_cast<float>(ArgGetReal(args, 1));
    e->m_y = static_cast<float>(ArgGetReal(args, 2));
    RValue_SetReal(result, LayerBuiltin_AddElement(room, layer, e));
}

// An operation on the instance of a sequence element: nothing (the default result standing) for a
// missing element, an element of another kind or one without an instance.
void OnInstance(RValue* result, double fallback, int32_t argc, int32_t count, const RValue* args, SequenceInstanceOp op) {
    // This runs before the hook is tested, so the fallback is written and the argument count
    // checked even when no playback hook is installed.
    auto* e = ElementCall<CLayerSequenceElement>(result, fallback, argc, count, args, LAYER_ELEMENT_SEQUENCE);
    const SequencePlayback* playback = ObjectsHooks_Get().sequencePlayback;
    if (e == nullptr || playback == nullptr) return;
    // A two-argument call passes its second argument on, and a one-argument call passes null:
    // layer_sequence_headpos hands over &args[1], layer_sequence_pause nothing. The count check
    // has passed by then. The operation also receives the result, so it can replace the fallback.
    playback->operate(e->m_instanceId, op, count > 1 ? &args[1] : nullptr, result);
}

// Each built-in in this group only picks an operation, its argument count and its fallback. The
// count also decides whether the operation receives a value, so it has to suit the operation.
BUILTIN(F_LayerSequenceHeadpos, 2) { OnInstance(result, -1, argc, 2, args, SEQUENCE_OP_HEADPOS); }
BUILTIN(F_LayerSequenceHeaddir, 2) { OnInstance(result, -1, argc, 2, args, SEQUENCE_OP_HEADDIR); }
BUILTIN(F_LayerSequenceSpeedscale, 2) { OnInstance(result, -1, argc, 2, args, SEQUENCE_OP_SPEEDSCALE); }
BUILTIN(F_LayerSequencePause, 1) { OnInstance(result, -1, argc, 1, args, SEQUENCE_OP_PAUSE); }
BUILTIN(F_LayerSequencePlay, 1) { OnInstance(result, -1, argc, 1, args, SEQUENCE_OP_PLAY); }
BUILTIN(F_LayerSequenceGetHeadpos, 1) { OnInstance(result, -1, argc, 1, args, SEQUENCE_OP_GET_HEADPOS); }
// Falls back to 1, while the other operations in this group fall back to -1: a script asking about
// a missing element reads direction 1.
BUILTIN(F_LayerSequenceGetHeaddir, 1) { OnInstance(result, 1, argc, 1, args, SEQUENCE_OP_GET_HEADDIR); }
BUILTIN(F_LayerSequenceGetSpeedscale, 1) { OnInstance(result, -1, argc, 1, args, SEQUENCE_OP_GET_SPEEDSCALE); }
BUILTIN(F_LayerSequenceGetLength, 1) { OnInstance(result, -1, argc, 1, args, SEQUENCE_OP_GET_LENGTH); }
BUILTIN(F_LayerSequenceIsPaused, 1) { OnInstance(result, -1, argc, 1, args, SEQUENCE_OP_IS_PAUSED); }
BUILTIN(F_LayerSequenceIsFinished, 1) { OnInstance(result, -1, argc, 1, args, SEQUENCE_OP_IS_FINISHED); }
BUILTIN(F_LayerSequenceGetInstance, 1) { OnInstance(result, -1, argc, 1, args, SEQUENCE_OP_GET_INSTANCE); }
BUILTIN(F_LayerSequenceGetSequence, 1) { OnInstance(result, -1, argc, 1, args, SEQUENCE_OP_GET_SEQUENCE); }

// A placement setter prints a line when its element is not a sequence element.
template <float CLayerSequenceElement::*Field, uint32_t Changed>
void SetPlacement(RValue* result, int32_t argc, const RValue* args) {
    // The two steps of ElementCall are done separately here. Its null would not tell a wrong
    // argument count from an unfit element, and the line below must be printed only for the
    // second.
    if (!LayerBuiltin_Begin(result, -1, argc, 2)) return;
    auto* e = LayerBuiltin_ElementOf<CLayerSequenceElement>(Layer_GetTargetRoom(), args, 0, LAYER_ELEMENT_SEQUENCE);
    if (e == nullptr) {
        // One template serves five built-ins, so the name in the line comes from the built-in now
        // running. An unknown id or a missing target room leads here too.
        OutputConsole->Output("%s() - invalid sequence element specified", CurrentBuiltinName);
        return;
    }
    e->*Field = ArgGetFloat(args, 1);
    // The bit is added to those already set, so earlier changes stay marked: setting the angle and
    // then x gives 0x100 | 0x4000 = 0x4100. A new placement setter has to name its bit, or its
    // change goes unmarked.
    e->m_scriptChangeMask |= Changed;
}

BUILTIN(F_LayerSequenceX, 2) { SetPlacement<&CLayerSequenceElement::m_x, kChangedPosition>(result, argc, args); }
BUILTIN(F_LayerSequenceY, 2) { SetPlacement<&CLayerSequenceElement::m_y, kChangedPosition>(result, argc, args); }
BUILTIN(F_LayerSequenceAngle, 2) { SetPlacement<&CLayerSequenceElement::m_angle, kChangedRotation>(result, argc, args); }
BUILTIN(F_LayerSequenceXscale, 2) { SetPlacement<&CLayerSequenceElement::m_xscale, kChangedScale>(result, argc, args); }
BUILTIN(F_LayerSequenceYscale, 2) { SetPlacement<&CLayerSequenceElement::m_yscale, kChangedScale>(result, argc, args); }

// Unlike the setters, a getter prints nothing for an unfit element and just leaves -1.
template <float CLayerSequenceElement::*Field>
void GetSequence(RValue* result, int32_t argc, const RValue* args) {
    GetFloat<CLayerSequenceElement, Field>(result, argc, args, LAYER_ELEMENT_SEQUENCE);
}

// These five read the element's own fields and need no sequence instance, unlike the getters that
// go through OnInstance.
BUILTIN(F_LayerSequenceGetX, 1) { GetSequence<&CLayerSequenceElement::m_x>(result, argc, args); }
BUILTIN(F_LayerSequenceGetY, 1) { GetSequence<&CLayerSequenceElement::m_y>(result, argc, args); }
BUILTIN(F_LayerSequenceGetAngle, 1) { GetSequence<&CLayerSequenceElement::m_angle>(result, argc, args); }
BUILTIN(F_LayerSequenceGetXscale, 1) { GetSequence<&CLayerSequenceElement::m_xscale>(result, argc, args); }
BUILTIN(F_LayerSequenceGetYscale, 1) { GetSequence<&CLayerSequenceElement::m_yscale>(result, argc, args); }

// The count in a row includes the leading layer or element argument, and has to agree with the one
// the routine checks.
constexpr BuiltinRow kSpriteBuiltins[] = {
    {"layer_sprite_create", F_LayerSpriteCreate, 4},
    {"layer_sprite_destroy", F_LayerElementDestroy, 1},
    {"layer_sprite_exists", F_LayerSpriteExists, 2},
    {"layer_sprite_get_id", F_LayerSpriteGetId, 2},
    {"layer_sprite_change", F_LayerSpriteChange, 2},
    {"layer_sprite_index", F_LayerSpriteIndex, 2},
    {"layer_sprite_speed", F_LayerSpriteSpeed, 2},
    {"layer_sprite_xscale", F_LayerSpriteXscale, 2},
    {"layer_sprite_yscale", F_LayerSpriteYscale, 2},
    {"layer_sprite_angle", F_LayerSpriteAngle, 2},
    {"layer_sprite_blend", F_LayerSpriteBlend, 2},
    {"layer_sprite_alpha", F_LayerSpriteAlpha, 2},
    {"layer_sprite_x", F_LayerSpriteX, 2},
    {"layer_sprite_y", F_LayerSpriteY, 2},
    {"layer_sprite_get_sprite", F_LayerSpriteGetSprite, 1},
    {"layer_sprite_get_index", F_LayerSpriteGetIndex, 1},
    {"layer_sprite_get_speed", F_LayerSpriteGetSpeed, 1},
    {"layer_sprite_get_xscale", F_LayerSpriteGetXscale, 1},
    {"layer_sprite_get_yscale", F_LayerSpriteGetYscale, 1},
    {"layer_sprite_get_angle", F_LayerSpriteGetAngle, 1},
    {"layer_sprite_get_alpha", F_LayerSpriteGetAlpha, 1},
    {"layer_sprite_get_x", F_LayerSpriteGetX, 1},
    {"layer_sprite_get_y", F_LayerSpriteGetY, 1},
    {"layer_sprite_get_blend", F_LayerSpriteGetBlend, 1},
};

// Destroying a sequence element runs its instance's destroy method first (`Layer_DestroyElement`).
constexpr BuiltinRow kSequenceBuiltins[] = {
    {"layer_sequence_create", F_LayerSequenceCreate, 4},
    {"layer_sequence_destroy", F_LayerElementDestroy, 1},
    {"layer_sequence_exists", F_LayerSequenceExists, 2},
    {"layer_sequence_x", F_LayerSequenceX, 2},
    {"layer_sequence_y", F_LayerSequenceY, 2},
    {"layer_sequence_angle", F_LayerSequenceAngle, 2},
    {"layer_sequence_xscale", F_LayerSequenceXscale, 2},
    {"layer_sequence_yscale", F_LayerSequenceYscale, 2},
    {"layer_sequence_headpos", F_LayerSequenceHeadpos, 2},
    {"layer_sequence_headdir", F_LayerSequenceHeaddir, 2},
    {"layer_sequence_speedscale", F_LayerSequenceSpeedscale, 2},
    {"layer_sequence_pause", F_LayerSequencePause, 1},
    {"layer_sequence_play", F_LayerSequencePlay, 1},
    {"layer_sequence_get_x", F_LayerSequenceGetX, 1},
    {"layer_sequence_get_y", F_LayerSequenceGetY, 1},
    {"layer_sequence_get_angle", F_LayerSequenceGetAngle, 1},
    {"layer_sequence_get_xscale", F_LayerSequenceGetXscale, 1},
    {"layer_sequence_get_yscale", F_LayerSequenceGetYscale, 1},
    {"layer_sequence_get_headpos", F_LayerSequenceGetHeadpos, 1},
    {"layer_sequence_get_headdir", F_LayerSequenceGetHeaddir, 1},
    {"layer_sequence_get_speedscale", F_LayerSequenceGetSpeedscale, 1},
    {"layer_sequence_get_length", F_LayerSequenceGetLength, 1},
    {"layer_sequence_is_paused", F_LayerSequenceIsPaused, 1},
    {"layer_sequence_is_finished", F_LayerSequenceIsFinished, 1},
    {"layer_sequence_get_instance", F_LayerSequenceGetInstance, 1},
    {"layer_sequence_get_sequence", F_LayerSequenceGetSequence, 1},
};

} // namespace

// Both spans view static tables inside the unnamed namespace; these two functions are the only way
// to reach them from other sources.
std::span<const BuiltinRow> LayerSpriteBuiltins() { return kSpriteBuiltins; }
std::span<const BuiltinRow> LayerSequenceBuiltins() { return kSequenceBuiltins; }
