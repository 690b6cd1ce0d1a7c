#include "graphics/graphics_registrars.h"

void RegisterMatrixAndGPUFunctions() {}
void RegisterVertexFunctions() {}
void RegisterShaderFunctions() {}
void RegisterVertexFormatFunctions() {}
