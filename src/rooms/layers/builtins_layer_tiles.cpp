// The tile-element built-ins: single rectangles cut from sprites, the layer form of legacy tiles.
#include "foundation/text/console.h"
#include "rooms/layers/builtins_layer_support.h"
#include "rooms/layers/layer_builtin_tables.h"
#include "rooms/layers/layers.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/values/number_truncation.h"

namespace {

// Most tile built-ins quote their name in their count message.
constexpr const char* kQuotedWrongCount = "\"%s\"() - wrong number of arguments";

// Shared entry for the built-ins that act on one existing tile: it stores the fallback, checks the
// count, then looks up argument 0 in the target room. The lookup only returns elements of the tile
// kind, so the cast to CLayerTileElement holds. Null covers a wrong count, a missing room and an
// id of another kind; callers then just return, and the fallback stands as the result.
CLayerTileElement* TileCall(RValue* result, double fallback, int32_t argc, int32_t count, const RValue* args,
                            const char* message = kQuotedWrongCount) {
    if (!LayerBuiltin_Begin(result, fallback, argc, count, message)) return nullptr;
    return LayerBuiltin_ElementOf<CLayerTileElement>(Layer_GetTargetRoom(), args, 0, LAYER_ELEMENT_TILE);
}

// The result stays -1 unless a tile is really made, so a script can tell a new id from a failure.
BUILTIN(F_LayerTileCreate, 8) {
    if (!LayerBuiltin_Begin(result, -1, argc, 8)) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    CLayer* layer = LayerBuiltin_Layer(room, args, 0);
    if (layer == nullptr) {
        OutputConsole->Output("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    // The element is made only after room and layer are known, so no early return leaves one
    // behind that belongs to no layer. Scale, colour and alpha are not arguments and keep what
    // Layer_NewTileElement gave them.
    CLayerTileElement* e = Layer_NewTileElement();
    e->m_visible = 1;
    e->m_x = ArgGetFloat(args, 1);
    e->m_y = ArgGetFloat(args, 2);
    e->m_index = ArgGetInt32(args, 3);
    e->m_left = ArgGetInt32(args, 4);
    e->m_top = ArgGetInt32(args, 5);
    e->m_width = ArgGetInt32(args, 6);
    e->m_height = ArgGetInt32(args, 7);
    // Linking comes last because in the current room the element is initialised at once, and it
    // must have its fields by then.
    RValue_SetReal(result, LayerBuiltin_AddElement(room, layer, e));
}

// The result is -1 whether or not an element was destroyed.
BUILTIN(F_LayerTileDestroy, 1) {
    if (LayerBuiltin_Begin(result, -1, argc, 1)) Layer_DestroyElement(Layer_GetTargetRoom(), ArgGetInt32(args, 0), true, false);
}

// With one argument, argument 0 is an element id looked up in the whole room; with two, argument 0
// is the layer and argument 1 the element, which must then be a tile on that layer.
BUILTIN(F_LayerTileExists, 2) {
    RValue_SetReal(result, 0);
    if (!Builtin_HasArguments(argc, 1, 2, "%s() - takes one or two parameters")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    if (argc == 1) {
        if (Layer_FindElement(room, ArgGetInt32(args, 0), nullptr) != nullptr) RValue_SetReal(result, 1);
        return;
    }
    CLayer* layer = LayerBuiltin_Layer(room, args, 0);
    if (layer != nullptr && LayerBuiltin_LayerHolds(layer, ArgGetInt32(args, 1), LAYER_ELEMENT_TILE)) RValue_SetReal(result, 1);
}

BUILTIN(F_LayerTileChange, 2) {
    if (CLayerTileElement* e = TileCall(result, -1, argc, 2, args)) e->m_index = ArgGetInt32(args, 1);
}

// The field is a template argument, so each setter below is a single line. Setters answer -1 even
// when they succeed.
template <float CLayerTileElement::*Field>
void SetFloat(RValue* result, int32_t argc, const RValue* args) {
    if (CLayerTileElement* e = TileCall(result, -1, argc, 2, args)) e->*Field = ArgGetFloat(args, 1);
}

// The caller picks the fallback, since a missing tile reads as 0 for position and alpha but as 1
// for scale.
template <float CLayerTileElement::*Field>
void GetFloat(RValue* result, double fallback, int32_t argc, const RValue* args) {
    if (CLayerTileElement* e = TileCall(result, fallback, argc, 1, args)) RValue_SetReal(result, e->*Field);
}

BUILTIN(F_LayerTileX, 2) { SetFloat<&CLayerTileElement::m_x>(result, argc, args); }
BUILTIN(F_LayerTileY, 2) { SetFloat<&CLayerTileElement::m_y>(result, argc, args); }
BUILTIN(F_LayerTileXscale, 2) { SetFloat<&CLayerTileElement::m_xscale>(result, argc, args); }
BUILTIN(F_LayerTileYscale, 2) { SetFloat<&CLayerTileElement::m_yscale>(result, argc, args); }
BUILTIN(F_LayerTileAlpha, 2) { SetFloat<&CLayerTileElement::m_alpha>(result, argc, args); }

BUILTIN(F_LayerTileBlend, 2) {
    // The colour arrives as a float, which holds whole numbers exactly up to 16777216, so a 24-bit
    // colour such as 16777215 is kept unchanged. Going through 64 bits leaves room for values
    // above the signed 32-bit range.
    if (CLayerTileElement* e = TileCall(result, -1, argc, 2, args))
        e->m_colour = static_cast<uint32_t>(TruncateToInt64(ArgGetFloat(args, 1)));
}

BUILTIN(F_LayerTileVisible, 2) {
    // Any number but zero shows the tile: 0.5 and -1 both store 1.
    if (CLayerTileElement* e = TileCall(result, -1, argc, 2, args)) e->m_visible = ArgGetFloat(args, 1) != 0.0f ? 1 : 0;
}

// The order left, top, width, height matches arguments 4 to 7 of layer_tile_create and the array
// layer_tile_get_region returns.
BUILTIN(F_LayerTileRegion, 5) {
    CLayerTileElement* e = TileCall(result, -1, argc, 5, args, kLayerWrongCount);
    if (e == nullptr) return;
    e->m_left = ArgGetInt32(args, 1);
    e->m_top = ArgGetInt32(args, 2);
    e->m_width = ArgGetInt32(args, 3);
    e->m_height = ArgGetInt32(args, 4);
}

BUILTIN(F_LayerTileGetSprite, 1) {
    if (CLayerTileElement* e = TileCall(result, -1, argc, 1, args)) RValue_SetReal(result, e->m_index);
}

BUILTIN(F_LayerTileGetX, 1) { GetFloat<&CLayerTileElement::m_x>(result, 0, argc, args); }
BUILTIN(F_LayerTileGetY, 1) { GetFloat<&CLayerTileElement::m_y>(result, 0, argc, args); }
BUILTIN(F_LayerTileGetAlpha, 1) { GetFloat<&CLayerTileElement::m_alpha>(result, 0, argc, args); }
// A missing tile reports scale 1, the factor that changes nothing.
BUILTIN(F_LayerTileGetXscale, 1) { GetFloat<&CLayerTileElement::m_xscale>(result, 1, argc, args); }
BUILTIN(F_LayerTileGetYscale, 1) { GetFloat<&CLayerTileElement::m_yscale>(result, 1, argc, args); }

BUILTIN(F_LayerTileGetBlend, 1) {
    if (CLayerTileElement* e = TileCall(result, 0, argc, 1, args)) RValue_SetReal(result, e->m_colour);
}

BUILTIN(F_LayerTileGetVisible, 1) {
    if (CLayerTileElement* e = TileCall(result, 0, argc, 1, args)) RValue_SetReal(result, e->m_visible != 0 ? 1 : 0);
}

// A script gets an array of four numbers for a tile but the plain number -1 without one, so it has
// to test before indexing.
BUILTIN(F_LayerTileGetRegion, 1) {
    const CLayerTileElement* e = TileCall(result, -1, argc, 1, args, kLayerWrongCount);
    if (e == nullptr) return;
    // The casts are required: braces do not allow a run-time int32_t to narrow silently to double.
    const double region[4] = {static_cast<double>(e->m_left), static_cast<double>(e->m_top),
                              static_cast<double>(e->m_width), static_cast<double>(e->m_height)};
    LayerBuiltin_RealsArray(result, region, 4);
}

// Each row pairs a script name with its routine and an argument count. The routines check argc
// themselves, and layer_tile_exists accepts one argument although its row says 2.
constexpr BuiltinRow kTileBuiltins[] = {
    {"layer_tile_create", F_LayerTileCreate, 8},
    {"layer_tile_destroy", F_LayerTileDestroy, 1},
    {"layer_tile_exists", F_LayerTileExists, 2},
    {"layer_tile_change", F_LayerTileChange, 2},
    {"layer_tile_x", F_LayerTileX, 2},
    {"layer_tile_y", F_LayerTileY, 2},
    {"layer_tile_xscale", F_LayerTileXscale, 2},
    {"layer_tile_yscale", F_LayerTileYscale, 2},
    {"layer_tile_alpha", F_LayerTileAlpha, 2},
    {"layer_tile_blend", F_LayerTileBlend, 2},
    {"layer_tile_visible", F_LayerTileVisible, 2},
    {"layer_tile_region", F_LayerTileRegion, 5},
    {"layer_tile_get_sprite", F_LayerTileGetSprite, 1},
    {"layer_tile_get_x", F_LayerTileGetX, 1},
    {"layer_tile_get_y", F_LayerTileGetY, 1},
    {"layer_tile_get_alpha", F_LayerTileGetAlpha, 1},
    {"layer_tile_get_blend", F_LayerTileGetBlend, 1},
    {"layer_tile_get_xscale", F_LayerTileGetXscale, 1},
    {"layer_tile_get_yscale", F_LayerTileGetYscale, 1},
    {"layer_tile_get_visible", F_LayerTileGetVisible, 1},
    {"layer_tile_get_region", F_LayerTileGetRegion, 1},
};

} // namespace

// The span points into an array with static storage, so it stays valid for the whole run.
std::span<const BuiltinRow> LayerTileBuiltins() { return kTileBuiltins; }
