#include "draw/room_draw/app_surface_window.h"

#include <cstring>

#include "assets/textures/device_texture.h"
#include "assets/textures/texture_table.h"
#include "foundation/matrix.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shaders.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/state_manager.h"
#include "graphics/state/view.h"

namespace {

// Cull mode, z test, lighting, fog, blending, alpha test and stencil, in the order they are set.
constexpr int32_t kCopyStatesOff[] = {8, 1, 21, 13, 12, 5, 25};

// The surface lands on the target pixel for pixel, opaque and unfiltered, exactly as a draw with
// the copy's states would put it: the whole of the current target, which is a single texture of
// the surface's size, taken at the origin, through no shader, no world transform and every colour
// channel written. The device then copies it instead of drawing it.
bool CopiesPixelForPixel(CDeviceTexture* surface, int32_t x, int32_t y, float w, float h) {
    const int32_t level = GR_GetRenderTargetLevel();
    CDeviceTexture* target = GR_GetRenderTarget(level, 0);
    if (target == nullptr || surface == target) return false;
    for (int32_t slot = 1; slot < kRenderTargetSlots; ++slot)
        if (GR_GetRenderTarget(level, slot) != nullptr) return false;
    if (x != 0 || y != 0 || w != static_cast<float>(target->width) || h != static_cast<float>(target->height) ||
        surface->width != target->width || surface->height != target->height)
        return false;
    if (Shader_Pending() != nullptr || GPUState_GetRenderState(RS_COLORWRITEENABLE) != 15) return false;
    int32_t viewport[4];
    GR_GetDeviceViewport(viewport);
    if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] != target->width || viewport[3] != target->height)
        return false;
    Matrix44 world;
    GR_GetMatrix(kMatrixWorld, &world);
    return std::memcmp(&world, &kMatrixIdentity, sizeof world) == 0;
}

} // namespace

void AppSurface_DrawToWindow(int32_t surfaceId, int32_t x, int32_t y, int32_t w, int32_t h, bool keepAspect,
                             bool resetStates) {
    GR_FlushBatch();
    const int32_t texture = Surface_GetTexture(surfaceId);
    if (texture < 0 || Texture_GetDevice(texture) == nullptr) return;
    const float sw = static_cast<float>(Surface_GetWidth(surfaceId));
    const float sh = static_cast<float>(Surface_GetHeight(surfaceId));
    float drawnW = static_cast<float>(w), drawnH = static_cast<float>(h);
    float offsetX = 0.0f, offsetY = 0.0f;
    if (keepAspect && sw > 0.0f && sh > 0.0f) {
        const float aspect = sw / sh;
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        if (fh > fw / aspect) {
            drawnH = fw * sh / sw;
            offsetY = (fh - drawnH) * 0.5f;
        } else if (fw / aspect > fh) {
            drawnW = aspect * fh;
            offsetX = (fw - drawnW) * 0.5f;
        }
    }
    if (resetStates && offsetX == 0.0f && offsetY == 0.0f && drawnW == sw && drawnH == sh &&
        CopiesPixelForPixel(Texture_GetDevice(texture), x, y, drawnW, drawnH) &&
        GR_D3D_CopyTexture(Texture_GetDevice(texture), GR_GetRenderTarget(GR_GetRenderTargetLevel(), 0)))
        return;
    if (resetStates)
        for (int32_t state : kCopyStatesOff) GR_D3D_SetRenderState(state, 0);
    Surface_DrawStretched(surfaceId, static_cast<float>(x) + offsetX, static_cast<float>(y) + offsetY, drawnW, drawnH,
                          0xFFFFFF, 1.0f);
    GR_FlushBatch();
    if (resetStates) GPUState_FlushAll();
}
