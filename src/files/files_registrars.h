#pragma once

// The file built-in family: each registrar adds its family's table with `Function_AddTable`, in its
// fixed order, when InitVTLFunctions calls it. A family whose built-ins are not written yet
// registers nothing.

// The file, directory, ini and JSON built-ins.
void RegisterFileFunctions();
