#include "graphics/graphics_registrars.h"

#include "foundation/run/run_settings.h"
#include "graphics/draw_colour.h"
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
    // A game of the newer format draws in white until it asks for another colour; its options may
    // still name one, and the run's start takes the default as the colour in force.
    if (RunSettings_NewPackageFormat()) {
        Draw_SetDefaultColour(0xFFFFFFFFu);
        Draw_SetColour(0xFFFFFFFFu);
    }
}
void RegisterVertexFunctions() { Function_AddTable(VertexBufferBuiltins()); }
void RegisterShaderFunctions() { Function_AddTable(ShaderBuiltins()); }
void RegisterVertexFormatFunctions() { Function_AddTable(VertexFormatBuiltins()); }
