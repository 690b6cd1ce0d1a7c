#pragma once

#include <span>

#include "script/builtins/builtin_functions.h"

// Each layer family's built-ins in registration order. `RegisterLayerFunctions` adds them as the
// layers, the background elements, the sprite elements, the sequence elements, the tile sets, the
// cell words, the tilemaps and the tile elements.
std::span<const BuiltinRow> LayerBuiltins();
std::span<const BuiltinRow> LayerBackgroundBuiltins();
std::span<const BuiltinRow> LayerSpriteBuiltins();
std::span<const BuiltinRow> LayerSequenceBuiltins();
std::span<const BuiltinRow> TilesetBuiltins();
std::span<const BuiltinRow> TileDataBuiltins();
std::span<const BuiltinRow> TilemapBuiltins();
std::span<const BuiltinRow> LayerTileBuiltins();
