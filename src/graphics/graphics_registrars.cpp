#include "graphics/graphics_registrars.h"

#include "graphics/shaders/builtins_shader.h"
#include "graphics/shaders/builtins_vertex_buffer.h"
#include "graphics/shaders/builtins_vertex_format.h"
#include "graphics/state/builtins_gpu_state.h"
#include "graphics/state/builtins_lights.h"
#include "graphics/state/builtins_matrix.h"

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
