#pragma once

// The layer built-in family: each registrar adds its family's table with `Function_AddTable`, in
// its fixed order, when InitVTLFunctions calls it. A family whose built-ins are not written yet
// registers nothing.

// The layer, tilemap and element built-ins.
void RegisterLayerFunctions();
