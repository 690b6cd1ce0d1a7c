/*
 * Clears the current targets by one of two routes. GR_Clear flushes pending drawing, gathers the
 * usable targets and compares the device's viewport with the first one's size, or the window's
 * when there are none. An exact match goes to the device's own clear; otherwise a quad is drawn
 * under temporary matrices, states and shader, which are put back afterwards.
 */
#include "graphics/device/frame_clear.h"

#include "assets/textures/device_texture.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shaders.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/state_manager.h"
#include "graphics/state/view.h"
#include "platform/gpu/graphics_device_layer.h"

namespace {

// GR_AllocVerts memory is written through this struct, so its layout has to agree with
// kVertexFormatColour: three floats, then the packed colour.
struct ClearVertex {
    float x, y, z;
    uint32_t colour;
};

// The colour targets of the current level that have device objects, in slot order.
int32_t CollectTargets(CDeviceTexture* targets[kRenderTargetSlots]) {
    // Empty slots and textures left without objects are skipped, so the result is packed: usable
    // slots 0 and 2 become entries 0 and 1.
    int32_t count = 0;
    const int32_t level = GR_GetRenderTargetLevel();
    for (int32_t slot = 0; slot < kRenderTargetSlots; ++slot) {
        CDeviceTexture* texture = GR_GetRenderTarget(level, slot);
        if (texture == nullptr) continue;
        GR_Texture_Prepare(texture, false, -1);
        if (texture->objects != nullptr) targets[count++] = texture;
    }
    return count;
}

void WholeTargetClear(uint32_t colour, uint32_t flags) {
    StateManager_SaveValues();
    GR_D3D_SetRenderState(RS_COLORWRITEENABLE, 15);
    // Red sits in the lowest byte: 0xFF0000FF becomes {1, 0, 0, 1}.
    const float rgba[4] = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                           static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                           static_cast<float>((colour >> 24) & 0xFF) / 255.0f};
    if ((flags & kClearColour) != 0) GraphicsState_Get().view.clearColour = colour;
    GraphicsDeviceLayer_Get()->clear(rgba, (flags & kClearColour) != 0,
                                     (flags & kClearDepth) != 0 && GR_CurrentTargetHasDepth());
    StateManager_RestoreValues();
}

// PartialClear sets identity matrices first, so corners at -1 and 1 span exactly the viewport. The
// flush draws the quad at once, while the caller's temporary states and target are still bound.
void ClearQuad(uint32_t colour, float depth) {
    auto* v = static_cast<ClearVertex*>(GR_AllocVerts(kPrimitiveTriangleStrip, nullptr, kVertexFormatColour, 4));
    v[0] = {-1, -1, depth, colour};
    v[1] = {-1, 1, depth, colour};
    v[2] = {1, -1, depth, colour};
    v[3] = {1, 1, depth, colour};
    GR_FlushBatch();
}

// A viewport smaller than the target: a quad over the viewport in the device's own states, with
// matrices and states put back after.
void PartialClear(uint32_t colour, float depth, uint32_t flags, CDeviceTexture* targets[], int32_t count) {
    Matrix44 saved[3];
    for (int32_t slot = 0; slot < 3; ++slot) {
        GR_GetMatrix(slot, &saved[slot]);
        GR_SetMatrixAndInvalidate(slot, &kMatrixIdentity);
    }
    StateManager_SaveValues();
    GR_D3D_SetRenderState(RS_CULLMODE, 0);
    GR_D3D_SetRenderState(RS_ALPHATESTENABLE, 0);
    // With blending and alpha test off, a translucent or zero-alpha colour replaces the pixels
    // instead of mixing or being dropped.
    GR_D3D_SetRenderState(RS_BLENDENABLE, 0);
    GR_D3D_SetRenderState(RS_COLORWRITEENABLE, (flags & kClearColour) != 0 ? 15 : 0);
    // The quad is the device's own: the game's shader is set aside around it.
    CShader* shader = Shader_SetAside();
    if ((flags & kClearDepth) != 0) {
        // Depth is written only while the depth test is on, so a depth clear has to enable it.
        GR_D3D_SetRenderState(RS_ZTESTENABLE, 1);
        GR_D3D_SetRenderState(RS_ZFUNC, 8);
        GR_D3D_SetRenderState(RS_ZWRITEENABLE, 1);
    } else {
        GR_D3D_SetRenderState(RS_ZTESTENABLE, 0);
    }
    // Several targets are cleared one at a time, each bound alone in slot 0; a single target is
    // drawn to as already bound.
    if (count > 1) {
        const bool pushed = GR_PushRenderTarget();
        for (int32_t i = 0; i < count; ++i) {
            GR_SetRenderTarget(0, targets[i]);
            for (int32_t slot = 1; slot < kRenderTargetSlots; ++slot) GR_SetRenderTarget(slot, nullptr);
            // Setting targets binds them again, which keeps the device's viewport.
            ClearQuad(colour, depth);
        }
        if (pushed) GR_PopRenderTarget();
    } else {
        ClearQuad(colour, depth);
    }
    for (int32_t slot = 0; slot < 3; ++slot) GR_SetMatrixAndInvalidate(slot, &saved[slot]);
    StateManager_RestoreValues();
    Shader_PutBack(shader);
}

} // namespace

void GR_Clear(uint32_t colour, float depth, uint32_t, uint32_t flags) {
    if (!GR_D3D_HasDevice() || flags == 0) return;
    // The batch, and the state it leaves to hand down, go first: what follows sets the device's
    // states itself.
    GR_FlushBatch();
    CDeviceTexture* targets[kRenderTargetSlots] = {};
    const int32_t count = CollectTargets(targets);
    int32_t width = GR_GetDisplay().windowWidth, height = GR_GetDisplay().windowHeight;
    // The first usable target's size stands for all of them. With a 1280 x 720 target, a viewport
    // of 0, 0, 640, 720 takes the quad route.
    if (count > 0) {
        width = targets[0]->width;
        height = targets[0]->height;
    }
    int32_t viewport[4];
    GR_GetDeviceViewport(viewport);
    if (viewport[0] == 0 && viewport[1] == 0 && viewport[2] == width && viewport[3] == height) {
        WholeTargetClear(colour, flags);
    } else {
        PartialClear(colour, depth, flags, targets, count);
    }
    // Counts once per call, however many targets were cleared; calls that returned early are not
    // counted.
    ++GraphicsState_Get().view.clearCount;
}

int32_t GR_GetClearCount() { return GraphicsState_Get().view.clearCount; }
uint32_t GR_GetClearColour() { return GraphicsState_Get().view.clearColour; }
