// The tile-set built-ins: a background's name, texture reference and place on its texture page.
#include "objects/objects_hooks.h"
#include "rooms/layers/builtins_layer_support.h"
#include "rooms/layers/layer_builtin_tables.h"
#include "rooms/tiles/background.h"
#include "rooms/tiles/background_table.h"
#include "rooms/tiles/tileset_uvs.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"

namespace {

// Reports the error and still returns null, so callers must test the result before using it.
CBackground* ExistingBackground(const RValue* args) {
    CBackground* background = Background_Find(ArgGetInt32(args, 0));
    if (background == nullptr) ReportRuntimeError("Trying to get texture from non-existing background.");
    return background;
}

// Needs no existence check of its own, since the lookup answers "<undefined>" for a missing
// background.
BUILTIN(F_TilesetGetName, 1) { RValue_SetString(result, Background_GetName(ArgGetInt32(args, 0))); }

// The texture reference is answered as a pointer value and not as a number. For a missing
// background the result is left untouched.
BUILTIN(F_TilesetGetTexture, 1) {
    if (const CBackground* background = ExistingBackground(args))
        RValue_SetPtr(result, reinterpret_cast<void*>(background->GetTexture()));
}

BUILTIN(F_TilesetGetUvs, 1) {
    const CBackground* background = ExistingBackground(args);
    if (background == nullptr) return;
    double uvs[8];
    // All eight entries are filled even without a page entry, so the array below never carries
    // unset values.
    Tileset_GetUvs(background, uvs);
    LayerBuiltin_RealsArray(result, uvs, 8);
}

constexpr BuiltinRow kTilesetBuiltins[] = {
    {"tileset_get_name", F_TilesetGetName, 1},
    {"tileset_get_texture", F_TilesetGetTexture, 1},
    {"tileset_get_uvs", F_TilesetGetUvs, 1},
};

} // namespace

std::span<const BuiltinRow> TilesetBuiltins() { return kTilesetBuiltins; }
