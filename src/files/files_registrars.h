#pragma once

// The file built-in family: each registrar adds its family's table with `Function_AddTable`, in its
// fixed order, when InitVTLFunctions calls it.

// The file, directory, ini and JSON built-ins.
void RegisterFileFunctions();
