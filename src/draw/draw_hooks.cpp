/*
 * Connects the drawing code to its neighbours through function pointers, in both directions.
 * Draw_InstallHooks hands rectangle, tile, text and GUI routines to the objects, system and
 * graphics hooks, and small adapters fit the draw calls to the signatures those hooks take.
 * g_hooks works the other way, holding what others install here until DrawHooks_Reset.
 */
#include "draw/draw_hooks.h"

#include <cstdint>

#include "draw/primitives/primitives.h"
#include "draw/room_draw/gui_view.h"
#include "draw/sprites/tile_draw.h"
#include "draw/text/text_draw.h"
#include "draw/text/text_state.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/graphics_floor_hooks.h"
#include "graphics/state/view.h"
#include "objects/objects_hooks.h"
#include "system/system_hooks.h"

namespace {

void FillRectangle(float x1, float y1, float x2, float y2, uint32_t colour) {
    Draw_Rectangle(x1, y1, x2, y2, colour, colour, colour, colour, false);
}

// The text routines split their text in place: they work on a copy.
void DrawText(float x, float y, const char* text) {
    // A null text becomes an empty string, so the copy is still made and freed as usual.
    char* copy = String_Duplicate(text != nullptr ? text : "");
    GR_Text_Draw(x, y, copy, -1, -1);
    MemoryManager_Free(copy);
}

int32_t TextWidth(const char* text) {
    char* copy = String_Duplicate(text != nullptr ? text : "");
    const int32_t width = GR_Text_Width(copy, -1, -1);
    MemoryManager_Free(copy);
    return width;
}

constexpr HighscoreTextDrawing kHighscoreText = {DrawText, TextWidth};

DrawHooks g_hooks;

// draw_tilemap culls against the rectangle of whatever view is set when it is called.
void DrawTilemapInView(CLayerTilemapElement* tilemap, float x, float y, float z) {
    float cull[4];
    // The cull rectangle must be refreshed before it is read, or the tilemap could be culled
    // against an earlier view.
    GR_UpdateCullRect();
    GR_GetCullWorld(cull);
    Room_DrawTilemap(cull, nullptr, tilemap, x, y, z);
}

constexpr TileDrawing kTileDrawing = {Tile_Draw, DrawTilemapInView};

} // namespace

void Draw_InstallHooks() {
    ObjectsHooks_SetFillRectangle(FillRectangle);
    ObjectsHooks_SetTileDrawing(&kTileDrawing);
    SystemHooks_SetHighscoreText(&kHighscoreText);
    SystemHooks_SetGuiSettingsChanged(GUI_SettingsChanged);
    GraphicsFloorHooks_SetStackBottomReached(GUI_StackBottomReached);
}

const DrawHooks& DrawHooks_Get() { return g_hooks; }
// Keeps only the pointer, so the loader must outlive its installation.
void DrawHooks_SetSpriteUrlLoader(const SpriteUrlLoader* loader) { g_hooks.urlLoader = loader; }
void DrawHooks_Reset() { g_hooks = DrawHooks{}; }
