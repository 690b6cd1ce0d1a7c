#include "rooms/rooms_registrars.h"

#include "rooms/layers/layer_builtin_tables.h"

// The families' names go into the table in this order, so that every index a package resolves
// stays where the engine has always had it.
void RegisterLayerFunctions() {
    Function_AddTable(LayerBuiltins());
    Function_AddTable(LayerBackgroundBuiltins());
    Function_AddTable(LayerSpriteBuiltins());
    Function_AddTable(LayerSequenceBuiltins());
    Function_AddTable(TilesetBuiltins());
    Function_AddTable(TileDataBuiltins());
    Function_AddTable(TilemapBuiltins());
    Function_AddTable(LayerTileBuiltins());
}
