/*
 * Keeps a shadow copy of the render and sampler states so that only real changes reach the device.
 * Setters alter the current values and compare them with the applied ones, which record what was
 * last sent, keeping one dirty bit per state. GPUState_Flush then sends the dirty states to the
 * target and marks them applied, so a change has no effect on the target until a flush. Push and
 * pop save and restore current values only, leaving the sending to a later flush.
 */
#include "graphics/state/gpu_state.h"

#include <bit>
#include <cstring>

#include "data/buffer/buffer.h"
#include "foundation/text/console.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/state_manager.h"

namespace {

constexpr uint32_t FloatBits(float value) { return std::bit_cast<uint32_t>(value); }

// Indexed by render state id, so the order must follow the ids. An entry left out at the end would
// silently become 0.
constexpr uint32_t kRenderDefaults[kRenderStateCount] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, FloatBits(0.0f), FloatBits(1.0f), 0, 0, 0, 0, 3,
    15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6,
};

constexpr uint32_t kSamplerDefaults[kSamplerStatesPerStage] = {
    1, 1, 1, 1, 1, FloatBits(0.0f), FloatBits(16.0f), FloatBits(0.0f), 16, 2,
};

// One bit for each render state id; the shift requires fewer than 64 states. Three states would
// give binary 111.
constexpr uint64_t kAllRenderBits = (uint64_t{1} << kRenderStateCount) - 1;
// Covers the slots beyond the first 64, which fill samplerDirty[0]. With 80 slots it would be
// 0xFFFF.
constexpr uint64_t kAllSamplerBitsHigh = (uint64_t{1} << (kSamplerSlots - 64)) - 1;

void DeviceSetRenderState(int32_t id, uint32_t value) { GR_D3D_SetRenderState(id, static_cast<int32_t>(value)); }
void DeviceSetSamplerState(int32_t stage, int32_t id, uint32_t value) {
    GR_D3D_SetSamplerState(stage, id, static_cast<int32_t>(value));
}

// Used whenever no other target has been set.
constexpr GpuStateTarget kDeviceTarget = {DeviceSetRenderState, DeviceSetSamplerState};

// Current and applied values end up equal, yet everything is marked dirty, so a flush right after
// this sends the full set. The saved stack and its depth are left alone.
void ResetValues(GPUState& state) {
    // Read before the copies below overwrite it: this one slot survives a reset.
    const uint32_t spare = state.currentRender[RS_SPARE0];
    std::memcpy(state.currentRender, kRenderDefaults, sizeof kRenderDefaults);
    std::memcpy(state.appliedRender, kRenderDefaults, sizeof kRenderDefaults);
    state.currentRender[RS_SPARE0] = state.appliedRender[RS_SPARE0] = spare;
    for (int32_t stage = 0; stage < kSamplerStages; ++stage) {
        std::memcpy(state.currentSampler + stage * kSamplerStatesPerStage, kSamplerDefaults, sizeof kSamplerDefaults);
        std::memcpy(state.appliedSampler + stage * kSamplerStatesPerStage, kSamplerDefaults, sizeof kSamplerDefaults);
    }
    state.renderDirty = kAllRenderBits;
    state.samplerDirty[0] = ~uint64_t{0};
    state.samplerDirty[1] = kAllSamplerBitsHigh;
    // The render bits alone make this nonzero, which is enough to let a flush through to the
    // samplers too.
    state.anyDirty = state.renderDirty;
}

GPUState& State() { return GraphicsState_Get().gpu; }

const GpuStateTarget* Target() {
    const GpuStateTarget* target = GraphicsState_Get().gpuTarget;
    return target != nullptr ? target : &kDeviceTarget;
}

void UpdateAnyDirty(GPUState& state) {
    // Serves only as a zero test: dirty samplers are folded into bit 0, which therefore says
    // nothing certain about render state 0.
    state.anyDirty = state.renderDirty | ((state.samplerDirty[0] | state.samplerDirty[1]) != 0 ? 1 : 0);
}

// Does no range check, so callers must pass a valid id. Going back to the applied value cancels a
// pending change: with 5 applied, setting 6 marks the state dirty and setting 5 again clears it,
// so nothing is sent.
void SetRender(GPUState& state, int32_t id, uint32_t value) {
    if (state.currentRender[id] == value) return;
    state.currentRender[id] = value;
    const uint64_t bit = uint64_t{1} << id;
    if (value != state.appliedRender[id]) {
        state.renderDirty |= bit;
    } else {
        state.renderDirty &= ~bit;
    }
    UpdateAnyDirty(state);
}

void SetSampler(GPUState& state, int32_t slot, uint32_t value) {
    if (state.currentSampler[slot] == value) return;
    state.currentSampler[slot] = value;
    // Slot 67 lands in word 1, bit 3.
    uint64_t& word = state.samplerDirty[slot / 64];
    const uint64_t bit = uint64_t{1} << (slot % 64);
    if (value != state.appliedSampler[slot]) {
        word |= bit;
    } else {
        word &= ~bit;
    }
    UpdateAnyDirty(state);
}

bool ValidSampler(int32_t stage, int32_t id) {
    return stage >= 0 && stage < kSamplerStages && id >= 0 && id < kSamplerStatesPerStage;
}

} // namespace

const GPUState& GPUState_Get() { return State(); }
bool GPUState_AnyDirty() { return State().anyDirty != 0; }

void GPUState_SetRenderState(int32_t id, uint32_t value) {
    // Unknown ids are ignored silently, and the getter answers 0 for them, which looks the same as
    // a stored 0.
    if (id < 0 || id >= kRenderStateCount) return;
    SetRender(State(), id, value);
}

void GPUState_SetSamplerState(int32_t stage, int32_t id, uint32_t value) {
    if (!ValidSampler(stage, id)) return;
    SetSampler(State(), stage * kSamplerStatesPerStage + id, value);
}

uint32_t GPUState_GetRenderState(int32_t id) {
    return id >= 0 && id < kRenderStateCount ? State().currentRender[id] : 0;
}

uint32_t GPUState_GetSamplerState(int32_t stage, int32_t id) {
    return ValidSampler(stage, id) ? State().currentSampler[stage * kSamplerStatesPerStage + id] : 0;
}

uint32_t GPUState_GetAppliedSamplerState(int32_t stage, int32_t id) {
    return ValidSampler(stage, id) ? State().appliedSampler[stage * kSamplerStatesPerStage + id] : 0;
}

// Changes are detected on the bits, so 0.0f and -0.0f count as different values.
void GPUState_SetRenderStateFloat(int32_t id, float value) { GPUState_SetRenderState(id, FloatBits(value)); }
void GPUState_SetSamplerStateFloat(int32_t stage, int32_t id, float value) {
    GPUState_SetSamplerState(stage, id, FloatBits(value));
}

void GPUState_Flush() {
    GPUState& state = State();
    if (state.anyDirty == 0) return;
    const GpuStateTarget* target = Target();
    // Clearing the lowest set bit each round visits only dirty states, in ascending id order:
    // binary 1010 gives id 1, then 3.
    for (uint64_t bits = state.renderDirty & kAllRenderBits; bits != 0; bits &= bits - 1) {
        const int32_t id = std::countr_zero(bits);
        state.appliedRender[id] = state.currentRender[id];
        target->setRenderState(id, state.currentRender[id]);
    }
    for (int32_t word = 0; word < 2; ++word) {
        for (uint64_t bits = state.samplerDirty[word]; bits != 0; bits &= bits - 1) {
            const int32_t slot = word * 64 + std::countr_zero(bits);
            // Slots rise within a word, so the first one past the end means the rest are too.
            if (slot >= kSamplerSlots) break;
            state.appliedSampler[slot] = state.currentSampler[slot];
            target->setSamplerState(slot / kSamplerStatesPerStage, slot % kSamplerStatesPerStage,
                                    state.currentSampler[slot]);
        }
    }
    state.renderDirty = 0;
    state.samplerDirty[0] = state.samplerDirty[1] = 0;
    state.anyDirty = 0;
}

// Resends every state whether or not it changed, for when the target may no longer hold the
// applied values.
void GPUState_FlushAll() {
    GPUState& state = State();
    state.renderDirty = kAllRenderBits;
    state.samplerDirty[0] = ~uint64_t{0};
    state.samplerDirty[1] = kAllSamplerBitsHigh;
    state.anyDirty = state.renderDirty;
    GPUState_Flush();
}

void GPUState_Reset() { ResetValues(State()); }

void GPUState_WriteDefaults(GPUState* state) { ResetValues(*state); }

void GPUState_Push() {
    GPUState& state = State();
    if (state.depth >= kGpuStateStackDepth) {
        OutputConsole->Output("GPU state stack has run out of space\n");
        return;
    }
    GPUStateSnapshot& snapshot = state.stack[state.depth];
    // Only current values are saved. Applied values and dirty bits describe the target, so
    // restoring old ones would misstate what it holds.
    std::memcpy(snapshot.render, state.currentRender, sizeof snapshot.render);
    std::memcpy(snapshot.sampler, state.currentSampler, sizeof snapshot.sampler);
    ++state.depth;
}

void GPUState_Pop() {
    GPUState& state = State();
    if (state.depth == 0) {
        OutputConsole->Output("Attempting to drop below bottom of GPU state stack\n");
    } else {
        // The depth is the next free entry, so it drops first: from depth 2, entry 1 is restored.
        --state.depth;
    }
    const GPUStateSnapshot& snapshot = state.stack[state.depth];
    // Going through the setters marks only states that differ from the applied values.
    for (int32_t id = 0; id < kRenderStateCount; ++id) SetRender(state, id, snapshot.render[id]);
    for (int32_t slot = 0; slot < kSamplerSlots; ++slot) SetSampler(state, slot, snapshot.sampler[slot]);
}

// Forgets the snapshots without restoring any; current values stay as they are.
void GPUState_DropSaved() { State().depth = 0; }

void GPUState_Apply() {
    if (!GR_D3D_HasDevice()) return;
    StateManager_ResetValues();
    GPUState_SetRenderState(RS_BLENDENABLE, 1);
    GR_SetTexture(0, nullptr);
    GPUState_SetTextureInterpolation(GR_GetDisplay().interpolate);
    // The pending batch goes out before the full resend, and the values set above travel with that
    // resend.
    GR_FlushBatch();
    GPUState_FlushAll();
}

void GPUState_SetBlendModePreset(int32_t kind) {
    // This pair serves kind 0 and any unknown kind, so setting kind 7 reads back as 0.
    uint32_t source = 5, destination = 6;
    switch (kind) {
    case 1: destination = 2; break;
    case 2: destination = 4; break;
    case 3:
        source = 1;
        destination = 4;
        break;
    default: break;
    }
    GPUState_SetRenderState(RS_SRCBLEND, source);
    GPUState_SetRenderState(RS_SRCBLENDALPHA, source);
    GPUState_SetRenderState(RS_DESTBLEND, destination);
    GPUState_SetRenderState(RS_DESTBLENDALPHA, destination);
}

// Reverses the setter: source 1 with destination 4 gives 3. Returns -1 when the alpha factors
// differ from the colour ones or the pair matches no preset.
int32_t GPUState_BlendModePreset() {
    const uint32_t source = GPUState_GetRenderState(RS_SRCBLEND), destination = GPUState_GetRenderState(RS_DESTBLEND);
    if (GPUState_GetRenderState(RS_SRCBLENDALPHA) != source || GPUState_GetRenderState(RS_DESTBLENDALPHA) != destination)
        return -1;
    if (source == 1) return destination == 4 ? 3 : -1;
    if (source != 5) return -1;
    switch (destination) {
    case 2: return 1;
    case 4: return 2;
    case 6: return 0;
    default: return -1;
    }
}

void GPUState_SetTextureInterpolation(bool on) {
    for (int32_t stage = 0; stage < kSamplerStages; ++stage) {
        GPUState_SetSamplerState(stage, SS_MAGFILTER, on ? 1 : 0);
        GPUState_SetSamplerState(stage, SS_MINFILTER, on ? 1 : 0);
    }
}

// Looks at the magnification filter of stage 0 alone, so a filter set separately on another stage
// does not show here.
bool GR_GetTextureInterpolation() { return GPUState_GetSamplerState(0, SS_MAGFILTER) == 1; }

void GPUState_SetTextureRepeat(bool on) {
    for (int32_t stage = 0; stage < kSamplerStages; ++stage) {
        // The stored value is inverted: 0 means repeat, 1 means it is off.
        GPUState_SetSamplerState(stage, SS_ADDRESSU, on ? 0 : 1);
        GPUState_SetSamplerState(stage, SS_ADDRESSV, on ? 0 : 1);
    }
}

bool GR_GetTextureRepeat() { return GPUState_GetSamplerState(0, SS_ADDRESSU) == 0; }

void GPUState_SetLighting(bool on) { GPUState_SetRenderState(RS_LIGHTINGENABLE, on ? 1 : 0); }

int32_t GPUState_WriteRenderStates(IBuffer* buffer) {
    // Starts at id 1, leaving state 0 out. The count is returned even for a null buffer, so it can
    // be asked for without writing.
    if (buffer != nullptr) buffer->WriteRaw(State().currentRender + 1, 4, kRenderStateCount - 1);
    return kRenderStateCount - 1;
}

// Null brings back the device target. The pointer is kept, so the target must outlive its use;
// switching marks nothing dirty, so a new target gets the full set only from GPUState_FlushAll.
void GPUState_SetTarget(const GpuStateTarget* target) { GraphicsState_Get().gpuTarget = target; }
