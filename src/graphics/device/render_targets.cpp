/*
 * Tracks which textures the device draws into and which it samples, in g_targets, and hands both
 * to the device layer. Setting or popping a target flushes the batch first, so that queued draws
 * land in the old target, and then GR_BindRenderTargets passes on the whole current level. The two
 * sides guard against one texture being read and written at once: binding a target takes it off
 * the stages, and setting a stage refuses a target of the current pushed level.
 * GR_Texture_CheckFree clears a texture out of both before it is freed.
 */
#include "graphics/device/render_targets.h"

#include "assets/textures/device_texture.h"
#include "foundation/text/console.h"
#include "foundation/timing_markers.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/state_manager.h"
#include "platform/gpu/graphics_device_layer.h"
#include "script/errors/runtime_error.h"

namespace {

// The pointers are borrowed; nothing here frees a texture. The depth entry names the texture of
// colour slot 0, whose own depth buffer is used.
struct RenderTargetLevel {
    CDeviceTexture* colour[kRenderTargetSlots] = {};
    CDeviceTexture* depth = nullptr;
};

struct RenderTargetState {
    RenderTargetLevel levels[kRenderTargetLevels];
    int32_t current = 0;
    CDeviceTexture* stages[kTextureStages] = {};
};

RenderTargetState g_targets;

RenderTargetLevel& Current() { return g_targets.levels[g_targets.current]; }

GpuTexture* GpuOf(CDeviceTexture* texture) { return texture != nullptr && texture->objects != nullptr ? texture->objects->gpu : nullptr; }

} // namespace

bool GR_PushRenderTarget() {
    // Nine levels are numbered 0 to 8, so eight pushes succeed and the ninth is refused.
    if (g_targets.current == kRenderTargetLevels - 1) return false;
    // The new level equals the old one, so the device's binding is still right and needs neither a
    // flush nor a bind.
    g_targets.levels[g_targets.current + 1] = g_targets.levels[g_targets.current];
    ++g_targets.current;
    return true;
}

bool GR_PopRenderTarget() {
    GR_FlushBatch();
    // At the base level nothing is popped, but the targets are still bound again and the result is
    // true.
    if (g_targets.current > 0) --g_targets.current;
    GR_BindRenderTargets();
    return true;
}

bool GR_SetRenderTarget(int32_t slot, CDeviceTexture* texture) {
    GR_FlushBatch();
    if (slot < 0 || slot >= kRenderTargetSlots) return false;
    Current().colour[slot] = texture;
    // Slot 0 carries the depth buffer with it, so emptying slot 0 also removes the depth target.
    if (slot == 0) Current().depth = texture;
    GR_BindRenderTargets();
    return true;
}

void GR_BindRenderTargets() {
    if (!GR_D3D_HasDevice()) return;
    GpuTexture* colour[kRenderTargetSlots] = {};
    for (int32_t slot = 0; slot < kRenderTargetSlots; ++slot) {
        CDeviceTexture* texture = Current().colour[slot];
        if (texture == nullptr) continue;
        GR_Texture_Prepare(texture, false, -1);
        if (texture->objects == nullptr) continue;
        // Drawing into the samples leaves the resolved pixels out of date, so the mark is set as
        // soon as the texture is bound for drawing.
        if ((texture->objects->flags & DEVICE_OBJECTS_MULTISAMPLED) != 0)
            texture->objects->flags |= DEVICE_OBJECTS_UNRESOLVED;
        colour[slot] = texture->objects->gpu;
        // A texture about to be drawn into is taken off each stage that samples it.
        for (int32_t stage = 0; stage < kTextureStages; ++stage)
            if (g_targets.stages[stage] == texture) GR_D3D_SetTexture(stage, nullptr, true);
    }
    GpuTexture* depth = nullptr;
    if (CDeviceTexture* target = Current().depth; target != nullptr && (target->flags & DEVICE_TEXTURE_WANTS_DEPTH) != 0) {
        GR_Texture_Prepare(target, false, -1);
        depth = GpuOf(target);
    }
    GraphicsDeviceLayer_Get()->bindTargets(colour, depth);
}

// Covers the levels above the current one too, where copies from earlier pushes may remain. Only
// the record changes: the device keeps its targets until GR_BindRenderTargets runs next.
void GR_UnbindRenderTarget(CDeviceTexture* texture) {
    if (texture == nullptr) return;
    for (RenderTargetLevel& level : g_targets.levels) {
        for (CDeviceTexture*& slot : level.colour)
            if (slot == texture) slot = nullptr;
        if (level.depth == texture) level.depth = nullptr;
    }
}

int32_t GR_GetRenderTargetLevel() { return g_targets.current; }

bool GR_CurrentTargetHasDepth() {
    const CDeviceTexture* target = Current().depth;
    return target != nullptr && (target->flags & DEVICE_TEXTURE_WANTS_DEPTH) != 0 && target->objects != nullptr;
}

CDeviceTexture* GR_GetRenderTarget(int32_t level, int32_t slot) {
    if (level < 0 || level >= kRenderTargetLevels || slot < 0 || slot >= kRenderTargetSlots) return nullptr;
    return g_targets.levels[level].colour[slot];
}

void GR_SetTexture(int32_t stage, CDeviceTexture* texture) { GR_D3D_SetTexture(stage, texture, false); }

void GR_D3D_SetTexture(int32_t stage, CDeviceTexture* texture, bool forced) {
    if (stage < 0 || stage >= kTextureStages) return;
    // Forcing skips both the unchanged test and the refusals. GR_ResetTextureStages needs that,
    // since a stage already recorded as empty must still get the default texture on the device.
    if (!forced) {
        if (g_targets.stages[stage] == texture) return;
        // The refusals apply above the base level; at level 0 a texture is not compared with the
        // targets.
        if (g_targets.current > 0 && texture != nullptr) {
            if (texture == Current().depth) {
                OutputConsole->Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
                return;
            }
            for (CDeviceTexture* target : Current().colour) {
                if (target == texture) {
                    OutputConsole->Output("Trying to set texture that is also bound as surface - bailing...\n");
                    return;
                }
            }
        }
    }
    if (!GR_D3D_HasDevice()) return;
    // The stage's sampler is built again with the states handed down while it had no texture.
    StateManager_RaiseDirty(kStateDirtySampler0 << stage);
    CDeviceTexture* fallback = GR_DefaultTexture();
    // An empty stage is recorded as null while the device is given the default texture for it.
    if (texture == nullptr) {
        g_targets.stages[stage] = nullptr;
        GR_Texture_Prepare(fallback, true, -1);
        GraphicsDeviceLayer_Get()->setTexture(stage, GpuOf(fallback));
        return;
    }
    g_targets.stages[stage] = texture;
    GR_Texture_Prepare(texture, true, -1);
    if (texture->objects != nullptr) {
        GraphicsDeviceLayer_Get()->setTexture(stage, texture->objects->gpu);
        TimingBars_CountTextureBind();
    } else {
        // The texture's device objects could not be made, so the stage falls back to being empty,
        // as if null had been asked for.
        g_targets.stages[stage] = nullptr;
        GR_Texture_Prepare(fallback, true, -1);
        GraphicsDeviceLayer_Get()->setTexture(stage, GpuOf(fallback));
    }
}

void GR_ResetTextureStages() {
    for (int32_t stage = 0; stage < kTextureStages; ++stage) GR_D3D_SetTexture(stage, nullptr, true);
}

CDeviceTexture* GR_GetStageTexture(int32_t stage) {
    return stage >= 0 && stage < kTextureStages ? g_targets.stages[stage] : nullptr;
}

bool GR_Texture_CheckFree(CDeviceTexture* texture) {
    VertexBatch_ForgetTexture(texture);
    if (texture != GR_BackbufferTexture()) {
        // Levels up to the current one will be drawn into again, so a texture there is refused and
        // must not be freed. The back-buffer texture is exempt and is simply unbound.
        for (int32_t level = 0; level <= g_targets.current; ++level) {
            for (CDeviceTexture* target : g_targets.levels[level].colour) {
                if (target == texture) {
                    ReportRuntimeError("Cannot free this surface - call surface_reset_target before calling surface_free\n");
                    return false;
                }
            }
        }
    }
    GR_UnbindRenderTarget(texture);
    // Without a device GR_D3D_SetTexture returns before touching the record, so the loop after
    // this one clears the pointers that remain.
    for (int32_t stage = 0; stage < kTextureStages; ++stage)
        if (g_targets.stages[stage] == texture) GR_D3D_SetTexture(stage, nullptr, false);
    // A stage that the device still samples from must not keep the freed texture.
    for (int32_t stage = 0; stage < kTextureStages; ++stage)
        if (g_targets.stages[stage] == texture) g_targets.stages[stage] = nullptr;
    return true;
}

// Neither flushes nor binds, so GR_D3D_Finish can call it once the device has ended.
void RenderTargets_Reset() { g_targets = RenderTargetState{}; }
