#pragma once

#include <cstdint>

// What the package's variable chunk tells the rest of the engine. The instance-variable count is
// the inline count of the global object, of object containers and of new structs and function
// objects; 0 until a package is loaded.
extern int32_t PackageInstanceVariableCount;
void VARI_SetInstanceVariableCount(int32_t count);
