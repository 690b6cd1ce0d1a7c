#pragma once

#include <cstdint>

class IBuffer;

// The render and sampler state that drawing code wants, in one record with a stack of snapshots.
// Drawing code never talks to the device about state: it sets values here, and the vertex batch
// hands whatever changed to the device's state layer (state_manager.h) after each batch it draws,
// so a change takes effect from the next batch. For each state the record keeps the value wanted
// (current) and the value last handed down (applied); a state is dirty while the two differ, so
// setting a state back before the next flush costs nothing. Ids and values keep the numbering of
// the state tables the engine's games were written against; the device layer maps them.

constexpr int32_t kRenderStateCount = 36;
constexpr int32_t kSamplerStages = 8;
constexpr int32_t kSamplerStatesPerStage = 10;
constexpr int32_t kSamplerSlots = kSamplerStages * kSamplerStatesPerStage;
// Snapshots the stack holds.
constexpr int32_t kGpuStateStackDepth = 31;

// `RenderStateId`.
enum RenderStateId : int32_t {
    RS_SPARE0 = 0,
    RS_ZTESTENABLE = 1,
    RS_FILLMODE = 2,
    RS_SHADEMODE = 3,
    RS_ZWRITEENABLE = 4,
    RS_ALPHATESTENABLE = 5,
    RS_SRCBLEND = 6,
    RS_DESTBLEND = 7,
    RS_CULLMODE = 8,
    RS_ZFUNC = 9,
    RS_ALPHATESTREF = 10,
    RS_ALPHATESTFUNC = 11,
    RS_BLENDENABLE = 12,
    RS_FOGENABLE = 13,
    RS_SPARE14 = 14,
    RS_FOGCOLOR = 15,
    RS_FOGMODE = 16,
    RS_FOGSTART = 17,
    RS_FOGEND = 18,
    RS_SPARE19 = 19,
    RS_RANGEFOGENABLE = 20,
    RS_LIGHTINGENABLE = 21,
    RS_SPARE22 = 22,
    RS_FOGVERTEXMODE = 23,
    RS_COLORWRITEENABLE = 24,
    RS_STENCILENABLE = 25,
    RS_STENCILFAIL = 26,
    RS_STENCILZFAIL = 27,
    RS_STENCILPASS = 28,
    RS_STENCILFUNC = 29,
    RS_STENCILREF = 30,
    RS_STENCILREADMASK = 31,
    RS_STENCILWRITEMASK = 32,
    RS_SEPALPHAENABLE = 33,
    RS_SRCBLENDALPHA = 34,
    RS_DESTBLENDALPHA = 35,
};

// `SamplerStateId`: stage s, id i is sampler slot s * 10 + i.
enum SamplerStateId : int32_t {
    SS_MAGFILTER = 0,
    SS_MINFILTER = 1,
    SS_ADDRESSU = 2,
    SS_ADDRESSV = 3,
    SS_MIPFILTER = 4,
    SS_MIPMIP = 5, // lowest mip level, float bits
    SS_MAXMIP = 6, // float bits
    SS_MIPBIAS = 7, // float bits
    SS_MAXANISO = 8,
    SS_MIPENABLE = 9, // read by texture preparation, never handed to the device as a sampler value
};

// Where a flush hands the states: the device's state layer, or a test's recorder.
struct GpuStateTarget {
    void (*setRenderState)(int32_t id, uint32_t value);
    void (*setSamplerState)(int32_t stage, int32_t id, uint32_t value);
};

struct GPUStateSnapshot {
    uint32_t render[kRenderStateCount];
    uint32_t sampler[kSamplerSlots];
};

struct GPUState {
    uint64_t renderDirty = 0;
    uint64_t samplerDirty[2] = {};
    uint32_t appliedRender[kRenderStateCount] = {};
    uint32_t appliedSampler[kSamplerSlots] = {};
    uint32_t currentRender[kRenderStateCount] = {};
    uint32_t currentSampler[kSamplerSlots] = {};
    // renderDirty, with bit 0 also set while any sampler bit is: 0 means nothing to flush.
    uint64_t anyDirty = 0;
    GPUStateSnapshot stack[kGpuStateStackDepth] = {};
    int32_t depth = 0;
};

// The record lives in the graphics state record (graphics_state.h).
const GPUState& GPUState_Get();
bool GPUState_AnyDirty();

// Ids 0 to 35; a value equal to the current one changes nothing.
void GPUState_SetRenderState(int32_t id, uint32_t value);
// Ignored for a stage above 7 or an id above 9.
void GPUState_SetSamplerState(int32_t stage, int32_t id, uint32_t value);
// 0 outside the tables.
uint32_t GPUState_GetRenderState(int32_t id);
uint32_t GPUState_GetSamplerState(int32_t stage, int32_t id);
uint32_t GPUState_GetAppliedSamplerState(int32_t stage, int32_t id);
// The floats some states hold as their 32 bits.
void GPUState_SetRenderStateFloat(int32_t id, float value);
void GPUState_SetSamplerStateFloat(int32_t stage, int32_t id, float value);

// Hands every dirty state down, render ids first, each in increasing order, and makes it applied.
void GPUState_Flush();
// Hands every state down, dirty or not.
void GPUState_FlushAll();
// Every state to its default (render id 0 keeps its value), all of them dirty; the stack is left
// alone.
void GPUState_Reset();
// Saves the current values; a full stack says so and saves nothing.
void GPUState_Push();
// Goes back to the last snapshot; an empty stack says so and goes back to snapshot 0.
void GPUState_Pop();
// Every saved snapshot is let go of (the values in force stay).
void GPUState_DropSaved();
// With a device: the device's state layer back to its start values, blending on, stage 0 empty,
// the start-up interpolation setting, and the whole record handed down.
void GPUState_Apply();

// Blend presets: 1 additive (source alpha, one), 2 source alpha and inverse source colour,
// 3 zero and inverse source colour, any other the normal blend (source alpha, inverse source alpha).
void GPUState_SetBlendModePreset(int32_t kind);
// The preset the blend factors are, 0 to 3; -1 for any other pair, and while the alpha pair
// differs from the colour pair.
int32_t GPUState_BlendModePreset();
// Filtering of all eight stages.
void GPUState_SetTextureInterpolation(bool on);
bool GR_GetTextureInterpolation();
// Repeat (wrap) addressing of all eight stages.
void GPUState_SetTextureRepeat(bool on);
bool GR_GetTextureRepeat();
void GPUState_SetLighting(bool on);
// Render ids 1 to 35 as 35 32-bit values at the buffer's position; 35.
int32_t GPUState_WriteRenderStates(IBuffer* buffer);

// Null puts the device's state layer back.
void GPUState_SetTarget(const GpuStateTarget* target);
// Writes the defaults into a record, every state dirty (render id 0 keeps its value); touches
// nothing else.
void GPUState_WriteDefaults(GPUState* state);
