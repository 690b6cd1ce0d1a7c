/*
 * Holds the state values wanted from the device and turns them into the grouped forms that the
 * device layer takes. Setters store a value and raise the dirty bit of its group;
 * GR_D3D_ApplyStates then builds the forms of the dirty groups and hands over those that differ
 * from the last ones handed. Constants for the built-in shaders follow the same bits, but are
 * uploaded only when such a shader is in use. Other modules raise bits for data kept elsewhere,
 * such as lights and matrices.
 */
#include "graphics/state/state_manager.h"

#include <bit>

#include "foundation/run/run_settings.h"
#include "graphics/device/render_targets.h"
#include "graphics/state/builtin_constants.h"

namespace {

struct StateManager {
    // Every bit starts raised, so the first apply covers all groups.
    uint32_t dirty = ~uint32_t{0};
    StateValues values = {};
    StateValues saved = {};
    // What the device was last handed, per group (`known`: the groups whose form is held), and the
    // layer that took it: a group rebuilt to the same form is not handed again.
    const GraphicsDeviceLayer* handedTo = nullptr;
    // Uses the same bits as dirty. While a group's bit is clear, the stored form below means
    // nothing and must not be compared.
    uint32_t known = 0;
    GpuBlendState blend = {};
    GpuDepthStencilState depthStencil = {};
    GpuRasterizerState rasterizer = {};
    GpuSamplerState samplers[8] = {};
};

StateManager g_states;

bool Flag(int32_t value) { return value != 0; }
float FloatOf(int32_t value) { return std::bit_cast<float>(value); }

// The engine's numbers follow the older state tables; the device takes its own. Colour factors
// that have no device form (12 and 13, which set both factors at once) give zero.
GpuBlendFactor ColourFactor(int32_t value) {
    // The cast relies on GpuBlendFactor giving 2 to 11, 14 and 15 the same meaning as the engine's
    // numbers. Value 1 falls through to Zero.
    return (value >= 2 && value <= 11) || value == 14 || value == 15 ? static_cast<GpuBlendFactor>(value)
                                                                      : GpuBlendFactor::Zero;
}

// Alpha factors take the alpha form of colour factors.
GpuBlendFactor AlphaFactor(int32_t value) {
    switch (value) {
    case 2: return GpuBlendFactor::One;
    // The alpha channel has a single value, so a colour factor and its alpha counterpart end up
    // the same: 3 and 5 both give SrcAlpha.
    case 3:
    case 5: return GpuBlendFactor::SrcAlpha;
    case 4:
    case 6: return GpuBlendFactor::InvSrcAlpha;
    case 7:
    case 9: return GpuBlendFactor::DestAlpha;
    case 8:
    case 10: return GpuBlendFactor::InvDestAlpha;
    case 11: return GpuBlendFactor::SrcAlphaSaturate;
    case 14: return GpuBlendFactor::BlendFactor;
    case 15: return GpuBlendFactor::InvBlendFactor;
    default: return GpuBlendFactor::Zero;
    }
}

GpuCompare Comparison(int32_t value) {
    // Values 1 to 7 are cast directly; 8 and anything out of range compare as Always.
    return value >= 1 && value <= 7 ? static_cast<GpuCompare>(value) : GpuCompare::Always;
}

GpuStencilOp StencilOp(int32_t value) {
    // Values 2 to 8 are cast directly; 1 and anything out of range mean Keep.
    return value >= 2 && value <= 8 ? static_cast<GpuStencilOp>(value) : GpuStencilOp::Keep;
}

// These comparisons go field by field, so padding bytes cannot make equal forms look different. A
// field added to a form must be added here too, or a change in that field alone would never reach
// the device.
bool Same(const GpuBlendState& a, const GpuBlendState& b) {
    return a.enable == b.enable && a.srcColour == b.srcColour && a.destColour == b.destColour &&
           a.srcAlpha == b.srcAlpha && a.destAlpha == b.destAlpha && a.writeMask == b.writeMask;
}

bool Same(const GpuDepthStencilState& a, const GpuDepthStencilState& b) {
    return a.depthTest == b.depthTest && a.depthWrite == b.depthWrite && a.depthFunc == b.depthFunc &&
           a.stencil == b.stencil && a.stencilReadMask == b.stencilReadMask && a.stencilWriteMask == b.stencilWriteMask &&
           a.stencilFail == b.stencilFail && a.stencilDepthFail == b.stencilDepthFail && a.stencilPass == b.stencilPass &&
           a.stencilFunc == b.stencilFunc && a.stencilRef == b.stencilRef;
}

bool Same(const GpuRasterizerState& a, const GpuRasterizerState& b) {
    return a.wireframe == b.wireframe && a.cull == b.cull;
}

// Numbers compared as the bits handed over.
bool Same(const GpuSamplerState& a, const GpuSamplerState& b) {
    // Comparing bits lets a NaN equal itself, where == would hand the sampler over on every dirty
    // apply; 0.0 and -0.0 count as different.
    return a.filter == b.filter && a.addressU == b.addressU && a.addressV == b.addressV &&
           std::bit_cast<uint32_t>(a.lodBias) == std::bit_cast<uint32_t>(b.lodBias) &&
           a.maxAnisotropy == b.maxAnisotropy && std::bit_cast<uint32_t>(a.minLod) == std::bit_cast<uint32_t>(b.minLod) &&
           std::bit_cast<uint32_t>(a.maxLod) == std::bit_cast<uint32_t>(b.maxLod);
}

// Whether the group's new form must reach the device: it differs from the last one handed, or
// that one is not known. The form becomes the last one handed.
template <typename State>
bool Changes(uint32_t group, State* last, const State& form) {
    if ((g_states.known & group) != 0 && Same(*last, form)) return false;
    *last = form;
    g_states.known |= group;
    return true;
}

} // namespace

// Stores the value and marks its group without calling the device. Setting an equal value still
// raises the bit; for the device forms, Changes filters out the repeat later.
void GR_D3D_SetRenderState(int32_t id, int32_t value) {
    StateValues& v = g_states.values;
    uint32_t bits = 0;
    switch (id) {
    case 1:
        v.depthTest = Flag(value);
        // The older package format has no depth write of its own: it follows the depth test.
        if (!RunSettings_NewPackageFormat()) v.depthWrite = v.depthTest;
        bits = kStateDirtyDepthStencil;
        break;
    case 2: v.fillMode = value, bits = kStateDirtyRasterizer; break;
    // A flush hands ids down in increasing order, so when ids 1 and 4 are both dirty this value
    // replaces the one copied from the depth test.
    case 4: v.depthWrite = Flag(value), bits = kStateDirtyDepthStencil; break;
    case 5: v.alphaTest = Flag(value), bits = kStateDirtyPixelConstants; break;
    case 6: v.srcBlend = value, bits = kStateDirtyBlend; break;
    case 7: v.destBlend = value, bits = kStateDirtyBlend; break;
    case 8: v.cullMode = value, bits = kStateDirtyRasterizer; break;
    case 9: v.depthFunc = value, bits = kStateDirtyDepthStencil; break;
    // Only the low byte is kept: 300 is stored as 44.
    case 10: v.alphaRef = value & 0xFF, bits = kStateDirtyPixelConstants; break;
    case 12: v.blend = Flag(value), bits = kStateDirtyBlend; break;
    // Switching fog touches both constant groups, whereas its colour belongs to the pixel
    // constants and its start and end to the vertex constants.
    case 13: v.fog = Flag(value), bits = kStateDirtyPixelConstants | kStateDirtyVertexConstants; break;
    case 15: v.fogColour = static_cast<uint32_t>(value), bits = kStateDirtyPixelConstants; break;
    case 17: v.fogStart = FloatOf(value), bits = kStateDirtyVertexConstants; break;
    case 18: v.fogEnd = FloatOf(value), bits = kStateDirtyVertexConstants; break;
    case 21: v.lighting = Flag(value), bits = kStateDirtyVertexConstants; break;
    // Four bits, one per colour channel; the blend form carries the write mask, so the blend group
    // is marked.
    case 24: v.colourWrite = static_cast<uint32_t>(value) & 0xF, bits = kStateDirtyBlend; break;
    case 25: v.stencil = Flag(value), bits = kStateDirtyDepthStencil; break;
    case 26: v.stencilFail = value, bits = kStateDirtyDepthStencil; break;
    case 27: v.stencilDepthFail = value, bits = kStateDirtyDepthStencil; break;
    case 28: v.stencilPass = value, bits = kStateDirtyDepthStencil; break;
    case 29: v.stencilFunc = value, bits = kStateDirtyDepthStencil; break;
    case 30: v.stencilRef = value, bits = kStateDirtyDepthStencil; break;
    case 31: v.stencilReadMask = static_cast<uint32_t>(value) & 0xFF, bits = kStateDirtyDepthStencil; break;
    case 32: v.stencilWriteMask = static_cast<uint32_t>(value) & 0xFF, bits = kStateDirtyDepthStencil; break;
    case 34: v.srcBlendAlpha = value, bits = kStateDirtyBlend; break;
    case 35: v.destBlendAlpha = value, bits = kStateDirtyBlend; break;
    // Ids 0, 3, 11, 14, 16, 19, 20, 22, 23 and 33 have no field here, so they store nothing and
    // mark nothing.
    default: return;
    }
    g_states.dirty |= bits;
}

// The value is stored whether or not a texture is bound, so a later bind finds it.
void GR_D3D_SetSamplerState(int32_t stage, int32_t id, int32_t value) {
    if (stage < 0 || stage >= 8) return;
    StateSamplerValues& s = g_states.values.samplers[stage];
    switch (id) {
    case 0: s.magFilter = value; break;
    case 1: s.minFilter = value; break;
    case 2: s.addressU = value; break;
    case 3: s.addressV = value; break;
    case 4: s.mipFilter = value; break;
    case 5: s.minLod = FloatOf(value); break;
    case 6: s.maxLod = FloatOf(value); break;
    case 7: s.lodBias = FloatOf(value); break;
    case 8: s.maxAnisotropy = value; break;
    default: return;
    }
    // A stage without a texture samples nothing of the game's: its sampler is made when a texture
    // is bound there, which raises the bit.
    if (GR_GetStageTexture(stage) != nullptr) g_states.dirty |= kStateDirtySampler0 << stage;
}

// The list follows the field order of GpuBlendState, so the two must change together. The alpha
// factors come from their own values, not from the colour pair.
GpuBlendState StateManager_BlendState(const StateValues& v) {
    return {v.blend,
            ColourFactor(v.srcBlend),
            ColourFactor(v.destBlend),
            AlphaFactor(v.srcBlendAlpha),
            AlphaFactor(v.destBlendAlpha),
            static_cast<uint8_t>(v.colourWrite & 0xF)};
}

GpuDepthStencilState StateManager_DepthStencilState(const StateValues& v) {
    return {v.depthTest,
            v.depthWrite,
            Comparison(v.depthFunc),
            v.stencil,
            static_cast<uint8_t>(v.stencilReadMask),
            static_cast<uint8_t>(v.stencilWriteMask),
            StencilOp(v.stencilFail),
            StencilOp(v.stencilDepthFail),
            StencilOp(v.stencilPass),
            Comparison(v.stencilFunc),
            v.stencilRef};
}

GpuRasterizerState StateManager_RasterizerState(const StateValues& v) {
    // Cull mode 1 gives Front and 2 gives Back; any other value, including the 0 set by a reset,
    // culls nothing.
    const GpuCull cull = v.cullMode == 1 ? GpuCull::Front : v.cullMode == 2 ? GpuCull::Back : GpuCull::None;
    // Fill modes 1 and 2 both draw as wireframe, and any other value, such as 3, is solid.
    return {v.fillMode == 1 || v.fillMode == 2, cull};
}

GpuSamplerState StateManager_SamplerState(const StateSamplerValues& s) {
    uint32_t filter = kGpuFilterAnisotropic;
    // Mip filter 2 selects anisotropic filtering for the whole sampler and the other two filters
    // are ignored. Otherwise the linear bits are combined: mag 1, min 0 and mip 1 give the mag and
    // mip bits.
    if (s.mipFilter != 2) {
        filter = (s.magFilter == 1 ? kGpuFilterMagLinear : 0) | (s.minFilter == 1 ? kGpuFilterMinLinear : 0) |
                 (s.mipFilter == 1 ? kGpuFilterMipLinear : 0);
    }
    return {filter,
            s.addressU == 0 ? GpuAddress::Wrap : GpuAddress::Clamp,
            s.addressV == 0 ? GpuAddress::Wrap : GpuAddress::Clamp,
            s.lodBias,
            static_cast<uint32_t>(s.maxAnisotropy),
            s.minLod,
            s.maxLod};
}

// Call before drawing, with true when a built-in shader is in use. A change of layer is noticed
// only while some bit is dirty.
void GR_D3D_ApplyStates(bool builtinShaders) {
    uint32_t& dirty = g_states.dirty;
    if (dirty == 0) return;
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    // Another layer knows nothing of what this one was handed.
    if (layer != g_states.handedTo) {
        g_states.handedTo = layer;
        // This forces the dirty groups through but raises no dirty bits of its own; groups that
        // are not dirty stay as they are.
        g_states.known = 0;
    }
    const StateValues& v = g_states.values;
    // The upload is given the dirty bits to choose its blocks, so it must run before they are
    // cleared at the end.
    if (builtinShaders) BuiltinConstants_Upload(dirty);
    if ((dirty & kStateDirtyBlend) != 0) {
        const GpuBlendState form = StateManager_BlendState(v);
        // A dirty group may still build the same form, for example after blending is switched off
        // and on again between two applies; the device is then not called.
        if (Changes(kStateDirtyBlend, &g_states.blend, form)) layer->setBlendState(form);
    }
    if ((dirty & kStateDirtyDepthStencil) != 0) {
        const GpuDepthStencilState form = StateManager_DepthStencilState(v);
        if (Changes(kStateDirtyDepthStencil, &g_states.depthStencil, form)) layer->setDepthStencilState(form);
    }
    if ((dirty & kStateDirtyRasterizer) != 0) {
        const GpuRasterizerState form = StateManager_RasterizerState(v);
        if (Changes(kStateDirtyRasterizer, &g_states.rasterizer, form)) layer->setRasterizerState(form);
    }
    for (int32_t stage = 0; stage < 8; ++stage) {
        const uint32_t group = kStateDirtySampler0 << stage;
        if ((dirty & group) == 0) continue;
        const GpuSamplerState form = StateManager_SamplerState(v.samplers[stage]);
        if (Changes(group, &g_states.samplers[stage], form)) layer->setSamplerState(stage, form);
    }
    // Without a built-in shader the constants were not uploaded, so their bits stay raised until
    // an apply with one; all other bits are done with.
    dirty = builtinShaders ? 0 : dirty & kStateDirtyBuiltinConstants;
}

void StateManager_ReleaseAll() {
    GraphicsDeviceLayer_Get()->releaseStates();
    // The device lets go of its samplers, or goes: everything is handed again.
    StateManager_ForgetHanded();
}

void StateManager_ForgetHanded() { g_states.known = 0; }

// Returns the live values, so later setters show through the reference.
const StateValues& StateManager_Values() { return g_states.values; }
uint32_t StateManager_DirtyBits() { return g_states.dirty; }
// For changes whose data is not in the values, such as the lights and the matrices; the caller
// stores the data itself.
void StateManager_RaiseDirty(uint32_t bits) { g_states.dirty |= bits; }
bool StateManager_Lighting() { return g_states.values.lighting; }
bool StateManager_PlainPixels() { return !g_states.values.fog && !g_states.values.alphaTest; }

// There is one saved copy, so a second save replaces the first. Dirty bits are not part of it.
void StateManager_SaveValues() { g_states.saved = g_states.values; }

void StateManager_RestoreValues() {
    g_states.values = g_states.saved;
    // The restored values are not compared with the old ones, so all value groups are marked, and
    // Changes drops the forms the device already has.
    g_states.dirty |= kStateDirtyAllValues;
}

// Sets just the fields listed; stencil, fog, sampler and other values stay. Factors 2 and 1 become
// One and Zero, so the source would replace the destination even with blending on.
void StateManager_ResetValues() {
    StateValues& v = g_states.values;
    v.blend = false;
    v.srcBlend = v.srcBlendAlpha = 2;
    v.destBlend = v.destBlendAlpha = 1;
    v.depthTest = true;
    v.lighting = true;
    v.cullMode = 0;
    v.fillMode = 3;
    g_states.dirty |= kStateDirtyAllValues;
}

// Back to the start: all groups dirty, no form known, and the saved values gone too. The device
// itself is not called.
void StateManager_Reset() { g_states = StateManager{}; }
