#pragma once

// The built-in families of objects and instances: each registrar adds its family's table
// with `Function_AddTable`, in its fixed order, when InitVTLFunctions calls it.

// The game, instance, motion and room built-ins.
void RegisterGameFunctions();
