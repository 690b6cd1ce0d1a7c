// The background-element built-ins. An element built-in acts only on an element of kind 1 with its
// settings record, and otherwise does nothing and prints nothing.
#include <cmath>

#include "foundation/memory/memory_manager.h"
#include "rooms/layers/builtins_layer_support.h"
#include "rooms/layers/layer_builtin_tables.h"
#include "rooms/layers/layers.h"
#include "rooms/tiles/sprite_frames.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

namespace {

// Shared entry of the setters and getters below. It stores -1 as the default result, checks the
// argument count, then looks up argument 0 as an element id in the target room. Null stands for
// each way this can fail, so a caller needs one test and can leave the -1 in place. A setter
// writes no result of its own, so it returns -1 after success too.
LayerBackgroundSettings* SettingsOf(RValue* result, int32_t argc, int32_t count, const RValue* args,
                                    const char* message = kLayerWrongCount) {
    if (!LayerBuiltin_Begin(result, -1, argc, count, message)) return nullptr;
    auto* e = LayerBuiltin_ElementOf<CLayerBackgroundElement>(Layer_GetTargetRoom(), args, 0, LAYER_ELEMENT_BACKGROUND);
    return e != nullptr ? e->m_settings : nullptr;
}

// Takes a layer (id or name) and a sprite index, and returns the id of the new element, or -1 if
// none was made.
BUILTIN(F_LayerBackgroundCreate, 2) {
    if (!LayerBuiltin_Begin(result, -1, argc, 2)) return;
    CRoom* room = Layer_GetTargetRoom();
    // This test must come before the layer lookup, which also gives null for a null room: without
    // it a missing room would be reported as a missing layer.
    if (room == nullptr) return;
    CLayer* layer = LayerBuiltin_Layer(room, args, 0);
    if (layer == nullptr)
        return ReportRuntimeError("layer_background_create() - could not find specified layer in current room");
    // The zeroed block is the default for each field not assigned below: htiled, vtiled and
    // stretch start off and imageIndex starts at 0. A field that needs another starting value has
    // to be set here.
    auto* s = static_cast<LayerBackgroundSettings*>(MEMORY_ALLOC_ZERO(sizeof(LayerBackgroundSettings)));
    s->visible = 1;
    s->spriteIndex = ArgGetInt32(args, 1);
    s->xscale = s->yscale = 1.0f;
    s->blend = 0xFFFFFFFFu;
    s->alpha = 1.0f;
    s->imageSpeed = 1.0f;
    CLayerBackgroundElement* e = Layer_NewBackgroundElement();
    // The settings are attached before the element is added, because adding to the current room
    // also initialises the element.
    e->m_settings = s;
    RValue_SetReal(result, LayerBuiltin_AddElement(room, layer, e));
}

// Goes by the element id alone, with no check of the kind here. The result is -1 whether or not an
// element was destroyed.
BUILTIN(F_LayerBackgroundDestroy, 1) {
    if (!LayerBuiltin_Begin(result, -1, argc, 1)) return;
    Layer_DestroyElement(Layer_GetTargetRoom(), ArgGetInt32(args, 0), true, false);
}

// The default is 0 instead of -1, so a missing layer or element reads as false. Only the given
// layer is searched: a background that sits on another layer gives 0.
BUILTIN(F_LayerBackgroundExists, 2) {
    if (!LayerBuiltin_Begin(result, 0, argc, 2)) return;
    CLayer* layer = LayerBuiltin_Layer(Layer_GetTargetRoom(), args, 0);
    if (layer != nullptr && LayerBuiltin_LayerHolds(layer, ArgGetInt32(args, 1), LAYER_ELEMENT_BACKGROUND))
        RValue_SetReal(result, 1);
}

// Finds the background that bears the same name as its layer. Backgrounds on the layer under other
// names are not considered.
BUILTIN(F_LayerBackgroundGetId, 1) {
    if (!LayerBuiltin_Begin(result, -1, argc, 1)) return;
    CLayer* layer = LayerBuiltin_Layer(Layer_GetTargetRoom(), args, 0);
    // A layer without a name offers nothing to search by, so the result stays -1.
    if (layer == nullptr || layer->m_name == nullptr) return;
    const CLayerElementBase* e = Layer_FindElementByName(layer, layer->m_name);
    if (e != nullptr && e->m_type == LAYER_ELEMENT_BACKGROUND) RValue_SetReal(result, e->m_id);
}

// The field is a template argument, so each built-in below is bound to its member at compile time.
// The flag is stored as exactly 0 or 1.
template <uint8_t LayerBackgroundSettings::*Flag>
void SetFlag(RValue* result, int32_t argc, const RValue* args) {
    if (LayerBackgroundSettings* s = SettingsOf(result, argc, 2, args)) s->*Flag = ArgGetBool(args, 1) ? 1 : 0;
}

// Stores the number as given, with no clamping: an alpha of 2 is kept as 2.
template <float LayerBackgroundSettings::*Field>
void SetFloat(RValue* result, int32_t argc, const RValue* args) {
    if (LayerBackgroundSettings* s = SettingsOf(result, argc, 2, args)) s->*Field = ArgGetFloat(args, 1);
}

// Any nonzero flag reads as 1, and -1 is left for a missing element, so a script can tell off (0)
// from not found (-1).
template <uint8_t LayerBackgroundSettings::*Flag>
void GetFlag(RValue* result, int32_t argc, const RValue* args) {
    if (LayerBackgroundSettings* s = SettingsOf(result, argc, 1, args)) RValue_SetReal(result, s->*Flag != 0 ? 1 : 0);
}

// Values come back at float precision: 0.1 set by a script reads as about 0.1000000015. A stored
// -1 looks the same as the default for a missing element.
template <float LayerBackgroundSettings::*Field>
void GetFloat(RValue* result, int32_t argc, const RValue* args) {
    if (LayerBackgroundSettings* s = SettingsOf(result, argc, 1, args)) RValue_SetReal(result, s->*Field);
}

BUILTIN(F_LayerBackgroundVisible, 2) { SetFlag<&LayerBackgroundSettings::visible>(result, argc, args); }
BUILTIN(F_LayerBackgroundHtiled, 2) { SetFlag<&LayerBackgroundSettings::htiled>(result, argc, args); }
BUILTIN(F_LayerBackgroundVtiled, 2) { SetFlag<&LayerBackgroundSettings::vtiled>(result, argc, args); }
BUILTIN(F_LayerBackgroundStretch, 2) { SetFlag<&LayerBackgroundSettings::stretch>(result, argc, args); }
BUILTIN(F_LayerBackgroundXscale, 2) { SetFloat<&LayerBackgroundSettings::xscale>(result, argc, args); }
BUILTIN(F_LayerBackgroundYscale, 2) { SetFloat<&LayerBackgroundSettings::yscale>(result, argc, args); }
BUILTIN(F_LayerBackgroundAlpha, 2) { SetFloat<&LayerBackgroundSettings::alpha>(result, argc, args); }
BUILTIN(F_LayerBackgroundSpeed, 2) { SetFloat<&LayerBackgroundSettings::imageSpeed>(result, argc, args); }

BUILTIN(F_LayerBackgroundBlend, 2) {
    // The cast keeps the 32 bits of the argument, so -1 is stored as 0xFFFFFFFF, the blend that
    // layer_background_create starts with.
    if (LayerBackgroundSettings* s = SettingsOf(result, argc, 2, args)) s->blend = static_cast<uint32_t>(ArgGetInt32(args, 1));
}

// layer_background_change is the older name of the same call, and reports under the newer one.
BUILTIN(F_LayerBackgroundSprite, 2) {
    // Only the sprite index changes. The imageIndex keeps its value, which was wrapped to the
    // frame count of the sprite set at that time.
    if (LayerBackgroundSettings* s = SettingsOf(result, argc, 2, args, "layer_background_sprite() - wrong number of arguments"))
        s->spriteIndex = ArgGetInt32(args, 1);
}

BUILTIN(F_LayerBackgroundIndex, 2) {
    LayerBackgroundSettings* s = SettingsOf(result, argc, 2, args);
    if (s == nullptr) return;
    // Truncation goes towards zero, so 9.7 becomes 9 and -1.5 becomes -1, where rounding down
    // would give -2.
    const float index = std::trunc(ArgGetFloat(args, 1));
    // The frame count is that of the sprite set now, so a script that changes both should set the
    // sprite first and the index after it.
    s->imageIndex = Layer_WrapFloat(index, Layer_GetSpriteFrameCount(s->spriteIndex));
}

BUILTIN(F_LayerBackgroundGetVisible, 1) { GetFlag<&LayerBackgroundSettings::visible>(result, argc, args); }
BUILTIN(F_LayerBackgroundGetHtiled, 1) { GetFlag<&LayerBackgroundSettings::htiled>(result, argc, args); }
BUILTIN(F_LayerBackgroundGetVtiled, 1) { GetFlag<&LayerBackgroundSettings::vtiled>(result, argc, args); }
BUILTIN(F_LayerBackgroundGetStretch, 1) { GetFlag<&LayerBackgroundSettings::stretch>(result, argc, args); }
BUILTIN(F_LayerBackgroundGetXscale, 1) { GetFloat<&LayerBackgroundSettings::xscale>(result, argc, args); }
BUILTIN(F_LayerBackgroundGetYscale, 1) { GetFloat<&LayerBackgroundSettings::yscale>(result, argc, args); }
BUILTIN(F_LayerBackgroundGetAlpha, 1) { GetFloat<&LayerBackgroundSettings::alpha>(result, argc, args); }
BUILTIN(F_LayerBackgroundGetSpeed, 1) { GetFloat<&LayerBackgroundSettings::imageSpeed>(result, argc, args); }
BUILTIN(F_LayerBackgroundGetIndex, 1) { GetFloat<&LayerBackgroundSettings::imageIndex>(result, argc, args); }

// The blend and the sprite index are read directly, since the getter templates accept only uint8_t
// and float members.
BUILTIN(F_LayerBackgroundGetBlend, 1) {
    if (LayerBackgroundSettings* s = SettingsOf(result, argc, 1, args)) RValue_SetReal(result, s->blend);
}

BUILTIN(F_LayerBackgroundGetSprite, 1) {
    if (LayerBackgroundSettings* s = SettingsOf(result, argc, 1, args)) RValue_SetReal(result, s->spriteIndex);
}

// Each row ties a script name to its routine and argument count. The same count stands in the
// routine's BUILTIN line and in its own check, so the three have to change together.
constexpr BuiltinRow kBackgroundBuiltins[] = {
    {"layer_background_create", F_LayerBackgroundCreate, 2},
    {"layer_background_destroy", F_LayerBackgroundDestroy, 1},
    {"layer_background_exists", F_LayerBackgroundExists, 2},
    {"layer_background_get_id", F_LayerBackgroundGetId, 1},
    {"layer_background_visible", F_LayerBackgroundVisible, 2},
    {"layer_background_htiled", F_LayerBackgroundHtiled, 2},
    {"layer_background_vtiled", F_LayerBackgroundVtiled, 2},
    {"layer_background_stretch", F_LayerBackgroundStretch, 2},
    {"layer_background_xscale", F_LayerBackgroundXscale, 2},
    {"layer_background_yscale", F_LayerBackgroundYscale, 2},
    {"layer_background_blend", F_LayerBackgroundBlend, 2},
    {"layer_background_alpha", F_LayerBackgroundAlpha, 2},
    {"layer_background_speed", F_LayerBackgroundSpeed, 2},
    {"layer_background_sprite", F_LayerBackgroundSprite, 2},
    {"layer_background_change", F_LayerBackgroundSprite, 2},
    {"layer_background_index", F_LayerBackgroundIndex, 2},
    {"layer_background_get_visible", F_LayerBackgroundGetVisible, 1},
    {"layer_background_get_htiled", F_LayerBackgroundGetHtiled, 1},
    {"layer_background_get_vtiled", F_LayerBackgroundGetVtiled, 1},
    {"layer_background_get_stretch", F_LayerBackgroundGetStretch, 1},
    {"layer_background_get_xscale", F_LayerBackgroundGetXscale, 1},
    {"layer_background_get_yscale", F_LayerBackgroundGetYscale, 1},
    {"layer_background_get_alpha", F_LayerBackgroundGetAlpha, 1},
    {"layer_background_get_speed", F_LayerBackgroundGetSpeed, 1},
    {"layer_background_get_index", F_LayerBackgroundGetIndex, 1},
    {"layer_background_get_blend", F_LayerBackgroundGetBlend, 1},
    {"layer_background_get_sprite", F_LayerBackgroundGetSprite, 1},
};

} // namespace

// The span views a static table, so it stays valid for the whole run and the caller has nothing to
// free.
std::span<const BuiltinRow> LayerBackgroundBuiltins() { return kBackgroundBuiltins; }
