/*
 * Hands the floors below the graphics functions they need, as tables of function pointers, so that
 * those floors need not depend on graphics. The small adapters here turn ids and indices into
 * records and answer a missing one with null, false or an empty list. Graphics_InstallHooks passes
 * the tables by address, which is sound because they are constants that live as long as the
 * program.
 */
#include "graphics/graphics_hooks.h"

#include "assets/assets_hooks.h"
#include "data/data_hooks.h"
#include "graphics/device/dialog_hook.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/surfaces.h"
#include "graphics/shaders/builtins_vertex_buffer.h"
#include "graphics/shaders/shaders.h"
#include "graphics/shaders/vertex_buffers.h"
#include "graphics/state/matrices.h"
#include "graphics/state/view.h"
#include "objects/objects_hooks.h"
#include "system/system_hooks.h"

namespace {

// The surface stack answers -1 when no surface is the target.
bool SurfaceIsTarget() { return Surface_GetTarget() != -1; }

constexpr GraphicsViewAccess kGraphicsView = {GR_SetViewArea, GR_SetMatrices, SurfaceIsTarget};

// Only shaders with a name answer to one.
const char* ShaderName(int32_t index) { return Shader_Exists(index) ? Shader_Get(index)->name : nullptr; }

constexpr ShaderAssetLookups kShaderLookups = {ShaderName, Shader_FindByName};

// The buffer transfers see a surface's texture as made (not the application surface's remembered
// size), so that a read and a write of one surface agree.
bool SurfaceSize(int32_t id, int32_t* width, int32_t* height) {
    const CSurface* surface = Surface_Find(id);
    if (surface == nullptr) return false;
    *width = surface->width;
    *height = surface->height;
    return true;
}

// Reads the full size SurfaceSize reports, from the top left corner; a missing surface gives an
// empty list.
std::vector<uint32_t> SurfaceRead(int32_t id) {
    const CSurface* surface = Surface_Find(id);
    return surface != nullptr ? Surface_GetPixels(id, 0, 0, surface->width, surface->height) : std::vector<uint32_t>{};
}

constexpr SurfacePixelAccess kSurfacePixels = {SurfaceSize, SurfaceRead, Surface_WritePixels};

// On false the view is left untouched, so the caller must test the result before reading it.
bool FindVertexBuffer(int32_t index, VertexBufferView* view) {
    const VertexBuffer* buffer = VertexBuffer_Get(index);
    if (buffer == nullptr) return false;
    uint32_t stride;
    // One call yields both the number of vertices held and the stride, so it must come before the
    // view is filled.
    const uint32_t held = VertexBuffer_HeldVertices(buffer, &stride);
    *view = {buffer->data, buffer->vertexCount, held, stride, buffer->submitFormat, buffer->frozen};
    return true;
}

constexpr VertexBufferAccess kVertexBuffers = {FindVertexBuffer, VertexBuffer_SetWriterMode};

} // namespace

void Graphics_InstallHooks() {
    ObjectsHooks_SetShaders(&kShaderLookups);
    ObjectsHooks_SetGraphicsView(&kGraphicsView);
    SystemHooks_SetDialogPreparation(GR_PrepareForDialog);
    AssetsHooks_SetTextureFreeCheck(GR_Texture_CheckFree);
    DataHooks_SetSurfacePixels(&kSurfacePixels);
    DataHooks_SetVertexBuffers(&kVertexBuffers);
}
