#pragma once

// The data-structure built-in family: each registrar adds its family's table with
// `Function_AddTable`, in its fixed order, when InitVTLFunctions calls it.

// The ds_map, ds_list, ds_grid, ds_stack, ds_queue and ds_priority built-ins.
void RegisterDataStructureFunctions();
