// The cell-word built-ins: tile_set_* and tile_get_* work on a word alone, and the global tile
// mask joins every tilemap's own mask when cells are drawn and checked.
#include "rooms/layers/builtins_layer_support.h"
#include "rooms/layers/layer_builtin_tables.h"
#include "rooms/rooms_state.h"
#include "rooms/tiles/tile_data.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"

namespace {

// The word read as a signed integer, as the helpers answer it.
void SetWord(RValue* result, uint32_t word) { RValue_SetReal(result, static_cast<int32_t>(word)); }

// Reading as a signed integer and casting to unsigned keeps the bits, so a word that SetWord
// answered as a negative number comes back unchanged: 0x80000001 goes out as -2147483647 and is
// read here as 0x80000001 again.
uint32_t Word(const RValue* args, int32_t i) { return static_cast<uint32_t>(ArgGetInt32(args, i)); }

BUILTIN(F_TileSetEmpty, 1) {
    if (LayerBuiltin_Begin(result, -1, argc, 1)) SetWord(result, TileData_SetEmpty(Word(args, 0)));
}

// A large index can reach the flag bits: index 0x10000005 on word 0 gives tile 5 with its mirror
// bit set.
BUILTIN(F_TileSetIndex, 2) {
    if (LayerBuiltin_Begin(result, -1, argc, 2)) SetWord(result, TileData_SetIndex(Word(args, 0), Word(args, 1)));
}

template <uint32_t Bit>
void SetBit(RValue* result, int32_t argc, const RValue* args) {
    // The switch is on strictly above 0.5, so true and 1 set the bit, while 0.5, 0 and negative
    // values clear it.
    if (LayerBuiltin_Begin(result, -1, argc, 2)) SetWord(result, TileData_SetBit(Word(args, 0), Bit, ArgGetFloat(args, 1) > 0.5f));
}

BUILTIN(F_TileSetMirror, 2) { SetBit<TILE_MIRROR>(result, argc, args); }
BUILTIN(F_TileSetFlip, 2) { SetBit<TILE_FLIP>(result, argc, args); }
BUILTIN(F_TileSetRotate, 2) { SetBit<TILE_ROTATE>(result, argc, args); }

// Only the index field counts: 0x10000000, a mirror bit over index 0, is still empty and answers
// 1.
BUILTIN(F_TileGetEmpty, 1) {
    if (LayerBuiltin_Begin(result, -1, argc, 1, "tilemap_tile_get_empty() - wrong number of arguments"))
        RValue_SetReal(result, TileData_Index(Word(args, 0)) == 0 ? 1 : 0);
}

BUILTIN(F_TileGetIndex, 1) {
    if (LayerBuiltin_Begin(result, -1, argc, 1, "tilemap_tile_get_index() - wrong number of arguments"))
        SetWord(result, TileData_Index(Word(args, 0)));
}

BUILTIN(F_TileGetMirror, 1) {
    if (LayerBuiltin_Begin(result, -1, argc, 1, "tilemap_tile_get_mirror() - wrong number of arguments"))
        RValue_SetReal(result, (Word(args, 0) & TILE_MIRROR) != 0 ? 1 : 0);
}

BUILTIN(F_TileGetFlip, 1) {
    if (LayerBuiltin_Begin(result, -1, argc, 1, "tilemap_tile_get_flip() - wrong number of arguments"))
        RValue_SetReal(result, (Word(args, 0) & TILE_FLIP) != 0 ? 1 : 0);
}

BUILTIN(F_TileGetRotate, 1) {
    if (LayerBuiltin_Begin(result, -1, argc, 1, "tilemap_tile_get_rotate() - wrong number of arguments"))
        RValue_SetReal(result, (Word(args, 0) & TILE_ROTATE) != 0 ? 1 : 0);
}

// The mask is passed on as it is stored, without the signed reading that SetWord gives cell words.
BUILTIN(F_TilemapGetGlobalMask, 0) { RValue_SetReal(result, g_Rooms.layers.globalTileMask); }

// Changing the mask rewrites no cell. The words keep their bits, so a wider mask set later brings
// the hidden ones back.
BUILTIN(F_TilemapSetGlobalMask, 1) {
    if (LayerBuiltin_Begin(result, -1, argc, 1)) g_Rooms.layers.globalTileMask = ArgGetUInt32(args, 0);
}

constexpr BuiltinRow kTileDataBuiltins[] = {
    {"tile_set_empty", F_TileSetEmpty, 1},
    {"tile_set_index", F_TileSetIndex, 2},
    {"tile_set_mirror", F_TileSetMirror, 2},
    {"tile_set_flip", F_TileSetFlip, 2},
    {"tile_set_rotate", F_TileSetRotate, 2},
    {"tile_get_empty", F_TileGetEmpty, 1},
    {"tile_get_index", F_TileGetIndex, 1},
    {"tile_get_mirror", F_TileGetMirror, 1},
    {"tile_get_flip", F_TileGetFlip, 1},
    {"tile_get_rotate", F_TileGetRotate, 1},
    {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0},
    {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1},
};

} // namespace

// The table has static storage, so the span stays valid after the call returns.
std::span<const BuiltinRow> TileDataBuiltins() { return kTileDataBuiltins; }
