#include "graphics/graphics_registrars.h"

#include "graphics/builtins_shader.h"
#include "graphics/builtins_vertex_format.h"

void RegisterMatrixAndGPUFunctions() {}
void RegisterVertexFunctions() {}
void RegisterShaderFunctions() { Function_AddTable(ShaderBuiltins()); }
void RegisterVertexFormatFunctions() { Function_AddTable(VertexFormatBuiltins()); }
