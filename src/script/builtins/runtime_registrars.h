#pragma once

// The script runtime's own built-in families: each registrar adds its family's table with
// `Function_AddTable`, in its fixed order, when InitVTLFunctions calls it. A family whose built-ins
// are not written yet registers nothing; a family partly written registers every name, the rest as
// not available.

// The math, string, array and type built-ins, in one interleaved table.
void RegisterMathFunctions();
