#include "draw/room_draw/layer_hooks.h"

#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shaders.h"

// As shader_set and shader_reset do for a script, but a layer naming a shader that is gone draws
// with what is selected instead of stopping the frame with an error.
void Layer_ShaderOn(int32_t shader) {
    if (shader == -1 || !Shader_Exists(shader)) return;
    Shader_SetPending(Shader_Get(shader));
    if (Shader_Changed()) Shader_Apply();
}

void Layer_ShaderOff(int32_t shader) {
    if (shader == -1 || !Shader_Exists(shader)) return;
    GR_FlushBatch();
    if (Shader_Pending() != nullptr) Shader_SetPending(nullptr);
    if (Shader_Changed()) Shader_Apply();
}
