#include "graphics/graphics_registrars.h"

#include "graphics/builtins_gpu_state.h"
#include "graphics/builtins_lights.h"
#include "graphics/builtins_matrix.h"
#include "graphics/builtins_shader.h"
#include "graphics/builtins_vertex_buffer.h"
#include "graphics/builtins_vertex_format.h"

void RegisterMatrixAndGPUFunctions() {
    Function_AddTable(MatrixBuiltins());
    Function_AddTable(DrawFlushBuiltins());
    Function_AddTable(GpuStateBuiltins());
    Function_AddTable(MatrixStackBuiltins());
    Function_AddTable(LightBuiltins());
}
void RegisterVertexFunctions() { Function_AddTable(VertexBufferBuiltins()); }
void RegisterShaderFunctions() { Function_AddTable(ShaderBuiltins()); }
void RegisterVertexFormatFunctions() { Function_AddTable(VertexFormatBuiltins()); }
