#pragma once

// The rooms' built-in families. Each registrar adds its families' tables with `Function_AddTable`,
// in their fixed order.

// The layer, element, tile set, tilemap and tile built-ins; InitVTLFunctions calls it.
void RegisterLayerFunctions();
// The camera and view built-ins: the first names of the table, registered as a pass of the program
// begins (the rooms' row of the lifecycle table), before the header scan registers the families.
void RegisterCameraFunctions();
