// A filter run over pixels already drawn: the layer redirected into a pooled surface and drawn back
// through the filter's shader (single-layer mode), or the whole target filtered into a pooled
// surface and copied back (full-target mode).
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "foundation/matrix.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/effects/effect_instance.h"
#include "graphics/effects/effects_manager.h"
#include "graphics/shaders/shaders.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/view.h"
#include "objects/events/event_context.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "rooms/views/camera_manager.h"
#include "script/builtins/argument_readers.h"
#include "script/values/ref_array.h"

namespace {

constexpr uint32_t kBlendSourceAlpha = 5;
constexpr uint32_t kBlendInverseSourceAlpha = 6;
constexpr uint32_t kBlendInverseDestAlpha = 8;
constexpr uint32_t kBlendOne = 2;

// The layer hooks act only in the ordinary draw event. Begin and end make the same test, which
// keeps their state push and pop paired.
bool InDrawEvent() { return CurrentEvent.type == EVENT_DRAW && CurrentEvent.number == DRAW_NORMAL; }

// Gives 0 for an empty size instead of dividing by zero; a width of 64 gives 0.015625.
double Reciprocal(double size) { return size > 0 ? 1.0 / size : 0.0; }

// A value of a host member as the numbers an upload takes.
std::vector<double> Numbers(const RValue* member) {
    std::vector<double> out;
    if (RValue_Kind(member) == KIND_ARRAY && member->arr != nullptr) {
        for (int32_t i = 0; i < member->arr->m_length; ++i) out.push_back(ArgGetReal(member->arr->m_items, i));
    } else {
        out.push_back(ArgGetReal(member, 0));
    }
    return out;
}

// Binds the first frame of the sprite the member names. A missing sprite, one that is not a bitmap
// or has no frames, a negative slot or a missing texture leaves the slot as it was. The sizes
// uploaded are the sprite's, not those of its texture.
void BindSampler(const FilterHost* host, size_t index, const EffectParameter& p, const RValue* member) {
    const int32_t slot = host->parameterHandles[index];
    CSprite* sprite = Sprite_Data(ArgGetInt32(member, 0));
    if (sprite == nullptr || sprite->m_kind != SPRITE_KIND_BITMAP || sprite->m_frameCount < 1 ||
        sprite->m_frames == nullptr || sprite->m_frames[0] == nullptr)
        return;
    const int32_t texture = sprite->m_frames[0]->texture;
    if (slot < 0 || !Texture_Exists(texture)) return;
    // Vertices already queued must be drawn with the texture they were queued for, so the batch
    // goes out before the slot changes.
    GR_FlushBatch();
    GR_SetTexture(slot, Texture_GetDevice(texture));
    const double size[2] = {static_cast<double>(sprite->m_width), static_cast<double>(sprite->m_height)};
    const double texel[2] = {Reciprocal(size[0]), Reciprocal(size[1])};
    Shader_SetUniformF(host->dimensionHandles[index], 2, size);
    Shader_SetUniformF(host->texelHandles[index], 2, texel);
    GPUState_SetSamplerState(slot, SS_ADDRESSU, p.repeat ? 0 : 1);
    GPUState_SetSamplerState(slot, SS_ADDRESSV, p.repeat ? 0 : 1);
    GPUState_SetSamplerState(slot, SS_MAGFILTER, p.filter ? 1 : 0);
    GPUState_SetSamplerState(slot, SS_MINFILTER, p.filter ? 1 : 0);
}

// Uploads the host's members, read anew on every pass, so a script's change to a member shows at
// the next layer end. The length test guards the shared index: handles exist only if
// FilterHost_AddHooks found both a shader and a description.
void SetParameters(FilterHost* host) {
    if (host->info == nullptr || host->parameterHandles.size() != host->info->parameters.size()) return;
    for (size_t i = 0; i < host->info->parameters.size(); ++i) {
        const EffectParameter& p = host->info->parameters[i];
        const RValue* member = Effect_HostMember(host, p.name.c_str());
        // A parameter without a member on the host uploads nothing.
        if (member == nullptr) continue;
        if (p.type == EFFECT_PARAM_SAMPLER) {
            BindSampler(host, i, p, member);
            continue;
        }
        const std::vector<double> values = Numbers(member);
        const int32_t handle = host->parameterHandles[i];
        if (RValue_Kind(member) == KIND_ARRAY) {
            if (p.type == EFFECT_PARAM_FLOAT) {
                std::vector<float> words(values.begin(), values.end());
                Shader_SetUniformData(handle, static_cast<int32_t>(words.size()), words.data());
            } else if (p.type == EFFECT_PARAM_INT || p.type == EFFECT_PARAM_BOOL) {
                std::vector<int32_t> words;
                // The cast drops the fraction towards zero: 2.9 becomes 2 and -2.9 becomes -2.
                for (double v : values) words.push_back(static_cast<int32_t>(v));
                Shader_SetUniformIntData(handle, static_cast<int32_t>(words.size()), words.data());
            }
        } else if (p.type == EFFECT_PARAM_FLOAT) {
            Shader_SetUniformF(handle, 1, values.data());
        } else if (p.type == EFFECT_PARAM_INT || p.type == EFFECT_PARAM_BOOL) {
            Shader_SetUniformI(handle, 1, values.data());
        }
    }
}

void SetIdentityMatrices() {
    for (int32_t slot : {kMatrixWorld, kMatrixView, kMatrixProjection}) {
        GR_SetMatrix(slot, &kMatrixIdentity);
        GR_InvalidateCullRect();
    }
}

// The whole of `surface` over the target, rows downwards, under identity matrices.
void DrawWhole(int32_t surface, int32_t width, int32_t height) {
    GR_SetDrawDepth(0.0f);
    // Under identity matrices the target spans -1 to 1 on both axes. A surface 640 wide is scaled
    // by 2/640, so it runs from -1 to 1; the negative vertical scale takes it from 1 at the top
    // down to -1.
    Surface_DrawExt(surface, -1.0f, 1.0f, 2.0f / static_cast<float>(width), -2.0f / static_cast<float>(height), 0.0f,
                    0xFFFFFF, 1.0f);
    // Flushed at once, so that the quad is drawn under the shader, matrices and states set for it,
    // before the caller changes them.
    GR_FlushBatch();
}

CCamera* ActiveCamera() { return g_Rooms.cameras.GetActiveCamera(); }

} // namespace

// Hands out a free pooled surface of exactly this size, or makes one. The caller must give it back
// with EffectsManager_ReleaseTempSurface: an entry in use is neither reused nor trimmed while its
// surface exists.
int32_t EffectsManager_AcquireTempSurface(int32_t width, int32_t height) {
    std::vector<TempSurface>& pool = Effects_Manager().pool;
    for (TempSurface& entry : pool) {
        // A pooled surface can be freed behind the pool's back, as the "room_end" hook does, so
        // its existence is checked before reuse.
        if (!entry.inUse && entry.width == width && entry.height == height && Surface_Exists(entry.surface)) {
            entry.inUse = true;
            return entry.surface;
        }
    }
    const int32_t surface = Surface_Create(width, height, -1);
    pool.push_back(TempSurface{width, height, surface, -1, true});
    return surface;
}

void EffectsManager_ReleaseTempSurface(int32_t surface) {
    EffectsManager& manager = Effects_Manager();
    for (TempSurface& entry : manager.pool) {
        if (entry.surface == surface && entry.inUse) {
            entry.inUse = false;
            // The step of release is what EffectsManager_TrimTempSurfaces measures the entry's age
            // from.
            entry.releasedAt = manager.stepCounter;
        }
    }
}

void EffectsManager_TrimTempSurfaces() {
    EffectsManager& manager = Effects_Manager();
    std::vector<TempSurface>& pool = manager.pool;
    for (size_t i = 0; i < pool.size();) {
        const TempSurface& entry = pool[i];
        // A surface released at step 10 is kept at step 11 and freed at step 12, so a filter that
        // runs every step keeps reusing the same one.
        const bool recent = entry.inUse || manager.stepCounter - entry.releasedAt <= 1;
        if (recent && Surface_Exists(entry.surface)) {
            ++i;
            continue;
        }
        if (Surface_Exists(entry.surface)) Surface_Free(entry.surface, false);
        // The last entry fills the gap and the index stays put, so the moved entry is examined
        // next. The surface must be freed before this line, since `entry` refers to the slot being
        // overwritten.
        pool[i] = pool.back();
        pool.pop_back();
    }
}

void FilterHost_LayerBegin(FilterHost* host, int32_t /*layerId*/) {
    if (!InDrawEvent()) return;
    const RValue* single = Effect_HostMember(host, kSingleLayerMember);
    // Without single-layer mode the layer draws straight onto the target and layerSurface is not
    // set, which is how FilterHost_LayerEnd tells the two modes apart.
    if (single == nullptr || !ArgGetBool(single, 0)) return;
    // The size is read before the redirect, so that the layer surface matches the target it will
    // be drawn back onto.
    const int32_t target = Surface_GetTarget();
    const int32_t width = target >= 0 ? Surface_GetWidth(target) : GR_GetBackbufferWidth();
    const int32_t height = target >= 0 ? Surface_GetHeight(target) : GR_GetBackbufferHeight();
    host->layerSurface = EffectsManager_AcquireTempSurface(width, height);
    Surface_SetTarget(0, host->layerSurface);
    GR_FlushBatch();
    GR_Clear(0, 1.0f, 0, kClearAll);
    // The layer draws into the surface through the same view as it would onto the target.
    if (CCamera* camera = ActiveCamera()) camera->Apply();
    // Pushed before the blend change so that the layer's states end with it; FilterHost_LayerEnd
    // pops this when it finds layerSurface set.
    GPUState_Push();
    // Only ordinary alpha blending is adjusted; a blend the game chose itself is left alone. Over
    // the cleared surface, colour 1 at alpha 0.5 is stored as 0.5, that is premultiplied. Alpha
    // adds up as source * (1 - stored) + stored: two overlapping draws at 0.5 give 0.5 * 0.5 + 0.5
    // = 0.75.
    if (GPUState_GetRenderState(RS_SEPALPHAENABLE) == 0 && GPUState_GetRenderState(RS_SRCBLEND) == kBlendSourceAlpha &&
        GPUState_GetRenderState(RS_DESTBLEND) == kBlendInverseSourceAlpha) {
        // The surface gathers the layer's coverage in its alpha.
        GPUState_SetRenderState(RS_SEPALPHAENABLE, 1);
        GPUState_SetRenderState(RS_SRCBLENDALPHA, kBlendInverseDestAlpha);
        GPUState_SetRenderState(RS_DESTBLENDALPHA, kBlendOne);
    }
}

void FilterHost_LayerEnd(FilterHost* host, int32_t /*layerId*/) {
    if (!InDrawEvent()) return;
    const int32_t source = Surface_GetTarget();
    // With no surface as target there are no pixels to read back, so full-target mode does nothing
    // when drawing goes straight to the back buffer.
    if (source < 0) return;
    const int32_t width = Surface_GetWidth(source);
    const int32_t height = Surface_GetHeight(source);
    const bool singleLayer = host->layerSurface >= 0;
    int32_t copy = -1;
    if (singleLayer) {
        // Undoes FilterHost_LayerBegin's push and redirect first, so that everything saved below
        // belongs to the real target.
        GPUState_Pop();
        Surface_ResetTarget();
    } else {
        copy = EffectsManager_AcquireTempSurface(width, height);
    }
    CShader* previousShader = Shader_Pending();
    GPUState_Push();
    Matrix44 saved[3];
    GR_GetMatrix(kMatrixWorld, &saved[0]);
    GR_GetMatrix(kMatrixView, &saved[1]);
    GR_GetMatrix(kMatrixProjection, &saved[2]);
    const float depth = GR_GetDrawDepth();
    const CCamera* camera = ActiveCamera();
    const double camOffset[2] = {camera != nullptr ? camera->m_viewX : 0.0, camera != nullptr ? camera->m_viewY : 0.0};
    // The target changes only after the matrices and depth are saved, so the values put back at
    // the end are those in force for the source.
    if (!singleLayer) Surface_SetTarget(0, copy);
    Shader_SetPending(host->shader);
    // The handles were looked up in the host's shader, so it is made current before any uniform is
    // uploaded.
    Shader_Apply();
    GPUState_SetRenderState(RS_ZTESTENABLE, 0);
    GPUState_SetRenderState(RS_ZWRITEENABLE, 0);
    // In full-target mode blending stays off for both draws, so pixels are replaced, alpha
    // included, rather than mixed with what the pooled surface held before.
    GPUState_SetRenderState(RS_BLENDENABLE, 0);
    GPUState_SetRenderState(RS_COLORWRITEENABLE, 0xFFFFFFFFu);
    GPUState_SetRenderState(RS_CULLMODE, 0);
    SetIdentityMatrices();
    const double seconds = static_cast<double>(host->elapsedTime) / 1000000.0;
    const double dimensions[2] = {static_cast<double>(width), static_cast<double>(height)};
    const double texel[2] = {Reciprocal(width), Reciprocal(height)};
    // Tells the shader whether the colours it reads are already multiplied by their alpha: 1 for a
    // layer surface, 0 for the whole target.
    const double premultiply = singleLayer ? 1.0 : 0.0;
    Shader_SetUniformF(host->timeHandle, 1, &seconds);
    Shader_SetUniformF(host->passTimeHandle, 1, &seconds);
    Shader_SetUniformF(host->dimensionsHandle, 2, dimensions);
    Shader_SetUniformF(host->texelSizeHandle, 2, texel);
    Shader_SetUniformF(host->camOffsetHandle, 2, camOffset);
    Shader_SetUniformF(host->premultiplyHandle, 1, &premultiply);
    SetParameters(host);
    if (singleLayer) {
        GPUState_SetRenderState(RS_BLENDENABLE, 1);
        // The surface's colours are premultiplied by its coverage; its alpha goes over the target's
        // by the same factors (the device reads the alpha pair whatever the separate-alpha switch).
        GPUState_SetRenderState(RS_SEPALPHAENABLE, 0);
        // The colour was multiplied by alpha when the layer was drawn, so it is taken whole here.
        // A stored 0.5 at alpha 0.5 over a target of 0.2 gives 0.5 + 0.2 * 0.5 = 0.6, if the
        // shader passes it through.
        GPUState_SetRenderState(RS_SRCBLEND, kBlendOne);
        GPUState_SetRenderState(RS_DESTBLEND, kBlendInverseSourceAlpha);
        GPUState_SetRenderState(RS_SRCBLENDALPHA, kBlendOne);
        GPUState_SetRenderState(RS_DESTBLENDALPHA, kBlendInverseSourceAlpha);
    }
    DrawWhole(singleLayer ? host->layerSurface : source, width, height);
    if (singleLayer) {
        EffectsManager_ReleaseTempSurface(host->layerSurface);
        host->layerSurface = -1;
    } else {
        // The source becomes the target again and receives the filtered copy without a shader, so
        // the filter is applied once. The identity matrices are set again because leaving the
        // surface target can bring its saved view back.
        Surface_ResetTarget();
        SetIdentityMatrices();
        Shader_SetPending(nullptr);
        Shader_Apply();
        DrawWhole(copy, width, height);
        EffectsManager_ReleaseTempSurface(copy);
    }
    // The pop comes after the last flushed draw. Shader, depth and matrices are not left to it but
    // restored one by one from the values saved above.
    GPUState_Pop();
    Shader_SetPending(previousShader);
    Shader_Apply();
    GR_SetDrawDepth(depth);
    GR_SetMatrix(kMatrixWorld, &saved[0]);
    GR_InvalidateCullRect();
    GR_SetMatrix(kMatrixView, &saved[1]);
    GR_InvalidateCullRect();
    GR_SetMatrix(kMatrixProjection, &saved[2]);
    GR_InvalidateCullRect();
}
