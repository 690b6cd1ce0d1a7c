// The tilemap-element built-ins. An element id that names an element of another kind counts as not
// found; no built-in changes anything after a failed check.
#include <algorithm>

#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "objects/instances/instance.h"
#include "objects/objects_hooks.h"
#include "rooms/layers/builtins_layer_support.h"
#include "rooms/layers/layer_builtin_tables.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "rooms/tiles/background.h"
#include "rooms/tiles/background_table.h"
#include "rooms/tiles/tile_data.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

namespace {

// The element id is always read from argument 0, so only built-ins that take the tilemap first can
// use this.
CLayerTilemapElement* TilemapOf(CRoom* room, const RValue* args) {
    return LayerBuiltin_ElementOf<CLayerTilemapElement>(room, args, 0, LAYER_ELEMENT_TILEMAP);
}

// The common opening: result, count, the tilemap of argument 0 (null when missing).
CLayerTilemapElement* TilemapCall(RValue* result, double fallback, int32_t argc, int32_t count, const RValue* args,
                                  const char* message = kLayerWrongCount) {
    // The count is checked before any argument is read, because nothing may be read beyond argc.
    if (!LayerBuiltin_Begin(result, fallback, argc, count, message)) return nullptr;
    return TilemapOf(Layer_GetTargetRoom(), args);
}

// Counts that differ from the registered one: the call needs `count` values.
CLayerTilemapElement* TilemapCallNeeding(RValue* result, int32_t argc, int32_t count, const RValue* args) {
    // The answer is -1 from the start, so the paths that return null need not set it. The lower
    // and upper bounds are both `count`, which makes the number of arguments exact.
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, count, count, kLayerWrongCount)) return nullptr;
    return TilemapOf(Layer_GetTargetRoom(), args);
}

// Writes to the console only, and stays silent when there is no target room. The caller's answer
// is left as its opening set it.
void NotFound(const char* what = "couldn't find specified tilemap") {
    if (Layer_GetTargetRoom() != nullptr) OutputConsole->Output("%s() - %s\n", CurrentBuiltinName, what);
}

// The cast makes the value match %lld whatever integer type the constant has.
void TooManyCells() {
    ReportRuntimeError("%s() - a tilemap holds at most %lld cells", CurrentBuiltinName,
                       static_cast<long long>(TILEMAP_MOST_CELLS));
}

// Works in three stages: check the layer and the size, make the cells, then fill an element and
// hand it over. An early return leaves the answer at -1.
BUILTIN(F_LayerTilemapCreate, 6) {
    if (!LayerBuiltin_Begin(result, -1, argc, 6)) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    CLayer* layer = LayerBuiltin_Layer(room, args, 0);
    // A missing layer is reported as an error, while a missing room above ends quietly with -1.
    if (layer == nullptr)
        return ReportRuntimeError("layer_tilemap_create() - could not find specified layer in current room\n");
    // A negative size holds no cells; the cell count is taken in 64 bits so that no size wraps.
    const int32_t width = std::max(ArgGetInt32(args, 4), 0);
    const int32_t height = std::max(ArgGetInt32(args, 5), 0);
    // A map of 65536 by 65536 has 4294967296 cells, which 32 bits would wrap to 0 and so let past
    // the limit check below.
    const int64_t cells = int64_t{width} * int64_t{height};
    if (cells > TILEMAP_MOST_CELLS) return TooManyCells();
    const float x = ArgGetFloat(args, 1), y = ArgGetFloat(args, 2);
    // The tile set index is stored without a lookup. A map may therefore name an empty slot, and
    // the built-ins that need the tile set look it up at each call.
    const int32_t tileSet = ArgGetInt32(args, 3);
    // Every argument is read and the cells are made before the element: whatever raises leaves
    // nothing behind.
    struct Cells {
        // Owns the new cells until the element takes them. If making the element unwinds the
        // stack, the destructor frees them.
        uint32_t* data;
        ~Cells() { MemoryManager_Free(data); }
    } made{nullptr};
    // Zeroed cells have tile index 0, so a new map starts out empty. With no cells to hold, the
    // pointer stays null.
    if (cells > 0) made.data = static_cast<uint32_t*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(cells) * sizeof(uint32_t)));
    CLayerTilemapElement* e = Layer_NewTilemapElement();
    e->m_x = x;
    e->m_y = y;
    e->m_tileSetIndex = tileSet;
    // Width and height both become 0 when there are no cells: a request for 0 by 5 is stored as 0
    // by 0. A null cell pointer thus goes with an empty size, which the bounds checks rely on.
    e->m_width = made.data != nullptr ? width : 0;
    e->m_height = made.data != nullptr ? height : 0;
    e->m_cells = made.data;
    // The element owns the cells from here on. Without this reset the destructor would free memory
    // that the element still points to.
    made.data = nullptr;
    RValue_SetReal(result, LayerBuiltin_AddElement(room, layer, e));
}

BUILTIN(F_LayerTilemapDestroy, 1) {
    if (LayerBuiltin_Begin(result, -1, argc, 1)) Layer_DestroyElement(Layer_GetTargetRoom(), ArgGetInt32(args, 0), true, false);
}

BUILTIN(F_LayerTilemapExists, 2) {
    // The fallback is 0 here, not -1, so each failed check reads as "does not exist".
    if (!LayerBuiltin_Begin(result, 0, argc, 2)) return;
    CLayer* layer = LayerBuiltin_Layer(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) return NotFound("specified tilemap not found");
    // Argument 1 must be a tilemap on this very layer. One that sits on another layer answers 0
    // without a message.
    if (LayerBuiltin_LayerHolds(layer, ArgGetInt32(args, 1), LAYER_ELEMENT_TILEMAP)) RValue_SetReal(result, 1);
}

BUILTIN(F_LayerTilemapGetId, 1) {
    if (!LayerBuiltin_Begin(result, -1, argc, 1)) return;
    CLayer* layer = LayerBuiltin_Layer(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) return NotFound("specified tilemap not found");
    // The tilemap is looked up by the layer's own name. One with a different name is not found
    // this way, and the answer stays -1.
    const CLayerElementBase* e = Layer_FindElementByName(layer, layer->m_name);
    // The element found by that name may be of another kind, so its type is checked before its id
    // is answered.
    if (e != nullptr && e->m_type == LAYER_ELEMENT_TILEMAP) RValue_SetReal(result, e->m_id);
}

// Stores the index without looking it up, and the cells are left alone, so words already in the
// map may hold indices beyond the new set's tile count. The answer stays -1 on success too.
BUILTIN(F_TilemapTileset, 2) {
    if (CLayerTilemapElement* e = TilemapCall(result, -1, argc, 2, args)) e->m_tileSetIndex = ArgGetInt32(args, 1);
}

BUILTIN(F_TilemapX, 2) {
    if (CLayerTilemapElement* e = TilemapCall(result, -1, argc, 2, args)) e->m_x = ArgGetFloat(args, 1);
}

BUILTIN(F_TilemapY, 2) {
    if (CLayerTilemapElement* e = TilemapCall(result, -1, argc, 2, args)) e->m_y = ArgGetFloat(args, 1);
}

// The height is passed on unchanged. A refused resize is reported as too many cells.
BUILTIN(F_TilemapSetWidth, 2) {
    if (CLayerTilemapElement* e = TilemapCallNeeding(result, argc, 2, args))
        if (!Tilemap_Resize(e, ArgGetInt32(args, 1), e->m_height)) TooManyCells();
}

// The counterpart of the width setter: the present width is kept and argument 1 becomes the
// height.
BUILTIN(F_TilemapSetHeight, 2) {
    if (CLayerTilemapElement* e = TilemapCallNeeding(result, argc, 2, args))
        if (!Tilemap_Resize(e, e->m_width, ArgGetInt32(args, 1))) TooManyCells();
}

BUILTIN(F_TilemapGetTileset, 1) {
    if (CLayerTilemapElement* e = TilemapCall(result, -1, argc, 1, args)) RValue_SetReal(result, e->m_tileSetIndex);
}

BUILTIN(F_TilemapGetWidth, 1) {
    if (CLayerTilemapElement* e = TilemapCall(result, -1, argc, 1, args)) RValue_SetReal(result, e->m_width);
}

BUILTIN(F_TilemapGetHeight, 1) {
    if (CLayerTilemapElement* e = TilemapCall(result, -1, argc, 1, args)) RValue_SetReal(result, e->m_height);
}

BUILTIN(F_TilemapGetX, 1) {
    if (CLayerTilemapElement* e = TilemapCall(result, -1, argc, 1, args)) RValue_SetReal(result, e->m_x);
}

BUILTIN(F_TilemapGetY, 1) {
    if (CLayerTilemapElement* e = TilemapCall(result, -1, argc, 1, args)) RValue_SetReal(result, e->m_y);
}

// The tile set of a map, or null with "<name>() - could not find tileset for this map" reported.
const CBackground* TileSetOf(const CLayerTilemapElement* e, const char* suffix = "") {
    // The index is looked up at each call instead of keeping a pointer, so a table that was
    // emptied or loaded anew gives null or the new entry, never a stale one.
    const CBackground* set = Background_Find(e->m_tileSetIndex);
    // Callers still have to test for null after the report. The suffix lets a caller end the
    // message differently, as tilemap_set_at_pixel does with a line break.
    if (set == nullptr) ReportRuntimeError("%s() - could not find tileset for this map%s", CurrentBuiltinName, suffix);
    return set;
}

// The tile size belongs to the tile set and not to the map, so a map without a valid tile set
// reports an error here, although its width and height in cells can still be read.
BUILTIN(F_TilemapGetTileWidth, 1) {
    CLayerTilemapElement* e = TilemapCall(result, -1, argc, 1, args);
    if (e == nullptr) return;
    if (const CBackground* set = TileSetOf(e)) RValue_SetReal(result, set->m_tileWidth);
}

BUILTIN(F_TilemapGetTileHeight, 1) {
    CLayerTilemapElement* e = TilemapCall(result, -1, argc, 1, args);
    if (e == nullptr) return;
    if (const CBackground* set = TileSetOf(e)) RValue_SetReal(result, set->m_tileHeight);
}

BUILTIN(F_TilemapGetFrame, 1) {
    if (!LayerBuiltin_Begin(result, -1, argc, 1)) return;
    CLayerTilemapElement* e = TilemapOf(Layer_GetTargetRoom(), args);
    if (e == nullptr) return NotFound();
    // Answers the clock as it stands, without reducing it to the tile set's frames per tile.
    RValue_SetReal(result, e->m_animationClock);
}

BUILTIN(F_TilemapGetMask, 1) {
    if (CLayerTilemapElement* e = TilemapCall(result, -1, argc, 1, args)) RValue_SetReal(result, e->m_mask);
}

BUILTIN(F_TilemapSetMask, 2) {
    if (!LayerBuiltin_Begin(result, -1, argc, 2)) return;
    // Looks the map up itself instead of using TilemapCall, so that a missing map can be told
    // apart from a wrong argument count and gets its own message.
    CLayerTilemapElement* e = TilemapOf(Layer_GetTargetRoom(), args);
    if (e == nullptr) return NotFound();
    // The mask takes effect when cells are checked or drawn. The stored words are not changed, so
    // tilemap_get still answers them whole.
    e->m_mask = ArgGetUInt32(args, 1);
}

// Both lower bounds matter, because Cell casts to size_t and a negative column or row would turn
// into a huge offset. A map of 0 by 0 contains no cell at all.
bool Inside(const CLayerTilemapElement* e, int32_t column, int32_t row) {
    return column >= 0 && column < e->m_width && row >= 0 && row < e->m_height;
}

// Cells lie row by row: in a map 10 wide, column 3 of row 2 is cell 2 * 10 + 3 = 23. The caller
// must have checked that the cells exist and that the position is inside. The product is taken in
// size_t, so it does not wrap in 32 bits.
uint32_t& Cell(CLayerTilemapElement* e, int32_t column, int32_t row) {
    return e->m_cells[static_cast<size_t>(row) * static_cast<size_t>(e->m_width) + static_cast<size_t>(column)];
}

// The index a write is checked with: masked by the map's mask and the global mask.
bool IndexFits(const CLayerTilemapElement* e, uint32_t data) {
    const CBackground* set = Background_Find(e->m_tileSetIndex);
    // Without a tile set there is no tile count to hold the index against, so the write is let
    // through.
    if (set == nullptr) return true;
    // The masks apply to the check alone: callers store the whole word, including bits that are
    // masked out here.
    const uint32_t index = TileData_Index(data & e->m_mask & g_Rooms.layers.globalTileMask);
    // With 100 tiles, index 99 fits and 100 does not. Comparing as signed 64-bit values keeps a
    // negative count from turning into a large unsigned one, so a count of 0 or less refuses every
    // index, 0 included.
    return static_cast<int64_t>(index) < set->m_tileCount;
}

BUILTIN(F_TilemapGet, 3) {
    if (!LayerBuiltin_Begin(result, -1, argc, 3)) return;
    CLayerTilemapElement* e = TilemapOf(Layer_GetTargetRoom(), args);
    if (e == nullptr) return NotFound();
    // A map of 0 by 0 has no cells either, so reading from it is an error here, while tilemap_set
    // only prints a message for it.
    if (e->m_cells == nullptr) return ReportRuntimeError("tilemap_get() - tilemap element corrupted");
    const int32_t column = ArgGetInt32(args, 1), row = ArgGetInt32(args, 2);
    // A position outside the map keeps the answer at -1. The word is passed on unsigned, unlike
    // the answers of the tile_set_* helpers, which read it as signed.
    if (Inside(e, column, row)) RValue_SetReal(result, Cell(e, column, row));
}

BUILTIN(F_TilemapSet, 4) {
    // This one answers a boolean: false until the cell has really been written.
    RValue_SetBool(result, false);
    if (!Builtin_HasArguments(argc, 4, 4, "%s() - wrong number of arguments\n")) return;
    CLayerTilemapElement* e = TilemapOf(Layer_GetTargetRoom(), args);
    if (e == nullptr) return NotFound();
    if (e->m_cells == nullptr) return NotFound("tilemap is 0 by 0, not setting anything");
    // The word comes before the position in the argument list: data is argument 1, column 2 and
    // row 3.
    const uint32_t data = static_cast<uint32_t>(ArgGetInt32(args, 1));
    const int32_t column = ArgGetInt32(args, 2), row = ArgGetInt32(args, 3);
    // A position outside the map ends quietly with false, unlike the failed checks around it.
    if (!Inside(e, column, row)) return;
    // The index is checked before the write, so a refused word leaves the cell as it was.
    if (!IndexFits(e, data)) return NotFound("tile index outside tile set size");
    Cell(e, column, row) = data;
    RValue_SetBool(result, true);
}

// The cell under a room point, for the four pixel built-ins: null (with its message) when the map,
// its layer, its cells or its tile set are missing; `inside` false for a point off the map.
CLayerTilemapElement* PixelCall(const RValue* args, int32_t xArg, const char* suffix, int32_t* column, int32_t* row,
                                bool* inside) {
    *inside = false;
    // The map, its layer, its cells and its tile set are checked in this order, and the
    // coordinates are read only after that. `xArg` is 1 for the readers and 2 for the setter,
    // whose word comes first; y follows x directly.
    CLayerTilemapElement* e = TilemapOf(Layer_GetTargetRoom(), args);
    // The layer is needed as well as the map, since its offset moves the map in the room.
    if (e == nullptr || e->m_layer == nullptr) {
        NotFound();
        return nullptr;
    }
    if (e->m_cells == nullptr) {
        ReportRuntimeError("%s() - tilemap element corrupted%s", CurrentBuiltinName, suffix);
        return nullptr;
    }
    // The tile set supplies the tile size that turns pixels into cells.
    const CBackground* set = TileSetOf(e, suffix);
    if (set == nullptr) return nullptr;
    *inside = Tilemap_PixelToCell(e, e->m_layer, set, ArgGetFloat(args, xArg), ArgGetFloat(args, xArg + 1), column, row);
    // The map is returned for a point outside it too. Column and row are then unset, so callers
    // must test `inside` before using them.
    return e;
}

// Multiplying by the reciprocal of the tile size can round a point just inside the right or bottom
// edge up to the next cell: in a map 10 wide, column 10 becomes 9. The inner maximum keeps the
// upper limit from falling below 0, because std::clamp needs ordered limits.
void Clamp(const CLayerTilemapElement* e, int32_t* column, int32_t* row) {
    *column = std::clamp(*column, 0, std::max(e->m_width - 1, 0));
    *row = std::clamp(*row, 0, std::max(e->m_height - 1, 0));
}

BUILTIN(F_TilemapGetAtPixel, 3) {
    if (!LayerBuiltin_Begin(result, -1, argc, 3)) return;
    int32_t column, row;
    bool inside;
    CLayerTilemapElement* e = PixelCall(args, 1, "", &column, &row, &inside);
    if (e == nullptr || !inside) return;
    // Cell checks no bounds, so the clamp has to come first.
    Clamp(e, &column, &row);
    RValue_SetReal(result, Cell(e, column, row));
}

BUILTIN(F_TilemapSetAtPixel, 4) {
    RValue_SetBool(result, false);
    if (!Builtin_HasArguments(argc, 4, 4, kLayerWrongCount)) return;
    int32_t column, row;
    bool inside;
    CLayerTilemapElement* e = PixelCall(args, 2, "\n", &column, &row, &inside);
    if (e == nullptr || !inside) return;
    // The word is read only once the point is known to lie on the map. A point outside ends
    // quietly with false.
    const uint32_t data = static_cast<uint32_t>(ArgGetInt32(args, 1));
    if (!IndexFits(e, data)) return NotFound("tile index outside tile set count");
    // Nothing is written before the index check has passed, and the clamped position then always
    // names an existing cell.
    Clamp(e, &column, &row);
    Cell(e, column, row) = data;
    RValue_SetBool(result, true);
}

// One body serves both built-ins, and the flag picks which coordinate is answered. No cell is
// indexed, so the position is not clamped, but PixelCall still requires the map to have cells and
// a tile set.
template <bool Column>
void CellAtPixel(RValue* result, int32_t argc, const RValue* args) {
    if (!LayerBuiltin_Begin(result, -1, argc, 3)) return;
    int32_t column, row;
    bool inside;
    if (PixelCall(args, 1, "", &column, &row, &inside) != nullptr && inside) RValue_SetReal(result, Column ? column : row);
}

BUILTIN(F_TilemapGetCellXAtPixel, 3) { CellAtPixel<true>(result, argc, args); }
BUILTIN(F_TilemapGetCellYAtPixel, 3) { CellAtPixel<false>(result, argc, args); }

BUILTIN(F_TilemapClear, 2) {
    if (!LayerBuiltin_Begin(result, -1, argc, 2)) return;
    CLayerTilemapElement* e = TilemapOf(Layer_GetTargetRoom(), args);
    // Ends quietly with -1 when the map or its layer is missing, unlike tilemap_set, which prints
    // a message for a missing map.
    if (e == nullptr || e->m_layer == nullptr) return;
    if (e->m_cells == nullptr) return ReportRuntimeError("tilemap_clear() - tilemap element corrupted");
    const uint32_t data = static_cast<uint32_t>(ArgGetInt32(args, 1));
    // Each cell gets the same whole word, flags included, without a check against the tile set. A
    // word of 0 empties the map.
    std::fill_n(e->m_cells, static_cast<size_t>(e->m_width) * static_cast<size_t>(e->m_height), data);
}

// draw_tilemap and draw_tile put vertices in the batch: the draw floor above does the drawing.
BUILTIN(F_DrawTilemap, 3) {
    if (!LayerBuiltin_Begin(result, -1, argc, 3)) return;
    CLayerTilemapElement* e = TilemapOf(Layer_GetTargetRoom(), args);
    if (e == nullptr) return NotFound();
    if (e->m_cells == nullptr) return ReportRuntimeError("draw_tilemap() - tilemap element corrupted");
    // Drawing goes through a table of hooks. When the table or the function is absent, the call
    // does nothing and the answer stays -1.
    const TileDrawing* tiles = ObjectsHooks_Get().tiles;
    if (tiles == nullptr || tiles->drawTilemap == nullptr) return;
    // The depth is that of the instance running the script, not that of the map's layer.
    tiles->drawTilemap(e, ArgGetFloat(args, 1), ArgGetFloat(args, 2), static_cast<float>(Instance_GetDepth(self)));
}

BUILTIN(F_DrawTile, 5) {
    if (!LayerBuiltin_Begin(result, -1, argc, 5)) return;
    // Argument 0 is a tile set index here and not an element id, so no room or layer is involved.
    CBackground* tileSet = Background_Find(ArgGetInt32(args, 0));
    if (tileSet == nullptr) return OutputConsole->Output("draw_tile() - couldn't find specified tilemap\n");
    const auto data = static_cast<uint32_t>(ArgGetInt32(args, 1));
    // The plain index is checked, without the global mask or a map's mask, because no map takes
    // part. The 64-bit comparison makes a tile count of 0 or less refuse every index.
    if (static_cast<int64_t>(TileData_Index(data)) >= tileSet->m_tileCount)
        return OutputConsole->Output("draw_tile() - tile index outside tile set count\n");
    // The frame is handed on as given, negative values included.
    const int32_t frame = ArgGetInt32(args, 2);
    const float x = ArgGetFloat(args, 3), y = ArgGetFloat(args, 4);
    const TileDrawing* tiles = ObjectsHooks_Get().tiles;
    if (tiles == nullptr || tiles->drawTile == nullptr) return;
    tiles->drawTile(tileSet, data, frame, x, y, static_cast<float>(Instance_GetDepth(self)));
}

// The last column is the registered argument count. For the width and height setters it is 1,
// while the routines themselves insist on two arguments through TilemapCallNeeding.
constexpr BuiltinRow kTilemapBuiltins[] = {
    {"layer_tilemap_create", F_LayerTilemapCreate, 6},
    {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2},
    {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
    {"tilemap_tileset", F_TilemapTileset, 2},
    {"tilemap_x", F_TilemapX, 2},
    {"tilemap_y", F_TilemapY, 2},
    {"tilemap_set_width", F_TilemapSetWidth, 1},
    {"tilemap_set_height", F_TilemapSetHeight, 1},
    {"tilemap_get_tileset", F_TilemapGetTileset, 1},
    {"tilemap_get_width", F_TilemapGetWidth, 1},
    {"tilemap_get_height", F_TilemapGetHeight, 1},
    {"tilemap_get_x", F_TilemapGetX, 1},
    {"tilemap_get_y", F_TilemapGetY, 1},
    {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1},
    {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1},
    {"tilemap_get_frame", F_TilemapGetFrame, 1},
    {"tilemap_get_mask", F_TilemapGetMask, 1},
    {"tilemap_set_mask", F_TilemapSetMask, 2},
    {"tilemap_get", F_TilemapGet, 3},
    {"tilemap_set", F_TilemapSet, 4},
    {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3},
    {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4},
    {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3},
    {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3},
    {"tilemap_clear", F_TilemapClear, 2},
    {"draw_tilemap", F_DrawTilemap, 3},
    {"draw_tile", F_DrawTile, 5},
};

} // namespace

// The rows have static storage, so the span outlives the call.
std::span<const BuiltinRow> TilemapBuiltins() { return kTilemapBuiltins; }
