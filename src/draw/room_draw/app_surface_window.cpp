#include "draw/room_draw/app_surface_window.h"

#include "assets/texture_table.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/state_manager.h"

namespace {

// Cull mode, z test, lighting, fog, blending, alpha test and stencil, in the order they are set.
constexpr int32_t kCopyStatesOff[] = {8, 1, 21, 13, 12, 5, 25};

} // namespace

void AppSurface_DrawToWindow(int32_t surfaceId, int32_t x, int32_t y, int32_t w, int32_t h, bool keepAspect,
                             bool resetStates) {
    GR_FlushBatch();
    const int32_t texture = Surface_GetTexture(surfaceId);
    if (texture < 0 || Texture_GetDevice(texture) == nullptr) return;
    const float sw = static_cast<float>(Surface_GetWidth(surfaceId));
    const float sh = static_cast<float>(Surface_GetHeight(surfaceId));
    if (resetStates)
        for (int32_t state : kCopyStatesOff) GR_D3D_SetRenderState(state, 0);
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
    Surface_DrawStretched(surfaceId, static_cast<float>(x) + offsetX, static_cast<float>(y) + offsetY, drawnW, drawnH,
                          0xFFFFFF, 1.0f);
    GR_FlushBatch();
    if (resetStates) GPUState_FlushAll();
}
