#pragma once

// The game subsystem's built-in families: each registrar adds its family's table with
// `Function_AddTable`, in its fixed order, when InitVTLFunctions calls it.

// The time-source built-ins and the two tempo conversions.
void RegisterTimeSourceFunctions();
