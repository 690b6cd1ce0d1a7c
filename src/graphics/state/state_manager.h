#pragma once

#include <cstdint>

#include "platform/gpu/graphics_device_layer.h"

// The device's own copy of the render and sampler state that the GPU state record hands down
// (gpu_state.h), kept as the device takes it, with one dirty bit per group of device state. A
// state handed down only stores its value and raises its group's bit; right before each draw,
// `GR_D3D_ApplyStates` rebuilds the groups whose bits are set and hands them to the device, so any
// number of changes between two draws costs one rebuild per group; a group rebuilt to the form the
// device last took is not handed again (each frame hands the whole state down anew).

// Dirty groups.
constexpr uint32_t kStateDirtyMatrices = 0x1;
constexpr uint32_t kStateDirtyBlend = 0x2;
constexpr uint32_t kStateDirtyDepthStencil = 0x4;
constexpr uint32_t kStateDirtyRasterizer = 0x8;
constexpr uint32_t kStateDirtySampler0 = 0x10; // shifted left by the stage, up to 0x800
constexpr uint32_t kStateDirtySamplers = 0xFF0;
constexpr uint32_t kStateDirtyPixelConstants = 0x1000;
constexpr uint32_t kStateDirtyVertexConstants = 0x2000; // fog and lighting
constexpr uint32_t kStateDirtyLights = 0x4000;
// What the rewrites of many values at once raise: every group but the matrices and the lights.
constexpr uint32_t kStateDirtyAllValues = 0x3FFE;
// The built-in constant blocks, left pending while a game's shader draws.
constexpr uint32_t kStateDirtyBuiltinConstants = 0x7001;

struct StateSamplerValues {
    int32_t magFilter;
    int32_t minFilter;
    int32_t addressU;
    int32_t addressV;
    int32_t mipFilter;
    float minLod;
    float maxLod;
    float lodBias;
    int32_t maxAnisotropy;
};

// The value block, as the device layer stores what it is handed.
struct StateValues {
    bool depthTest;
    bool depthWrite;
    int32_t fillMode;
    bool alphaTest;
    int32_t srcBlend;
    int32_t destBlend;
    int32_t cullMode;
    int32_t depthFunc;
    int32_t alphaRef;
    bool blend;
    bool fog;
    uint32_t fogColour;
    float fogStart;
    float fogEnd;
    bool lighting;
    uint32_t colourWrite;
    bool stencil;
    int32_t stencilFail;
    int32_t stencilDepthFail;
    int32_t stencilPass;
    int32_t stencilFunc;
    int32_t stencilRef;
    uint32_t stencilReadMask;
    uint32_t stencilWriteMask;
    int32_t srcBlendAlpha;
    int32_t destBlendAlpha;
    StateSamplerValues samplers[8];
};

// Stores a handed-down render state and raises its group; ids without a device meaning are ignored.
void GR_D3D_SetRenderState(int32_t id, int32_t value);
// Stores a sampler state of stage 0 to 7; the stage's bit rises only while a texture is bound there.
void GR_D3D_SetSamplerState(int32_t stage, int32_t id, int32_t value);

const StateValues& StateManager_Values();
uint32_t StateManager_DirtyBits();
void StateManager_RaiseDirty(uint32_t bits);
// The lighting flag, which chooses the lit program for 36-byte vertices.
bool StateManager_Lighting();
// Fog and the alpha test both off: the built-in programs' plain forms draw.
bool StateManager_PlainPixels();
// The value block set aside and put back around the device's own drawing (the frame copy,
// partial clears); putting it back raises every value group.
void StateManager_SaveValues();
void StateManager_RestoreValues();
// Blending off (one, zero), depth test on, lighting on, no culling, solid fill; every value group
// raised.
void StateManager_ResetValues();
// Right before a draw: rebuilds the dirty groups and hands them to the device. A draw with a game's
// shader (`builtinShaders` false) leaves the built-in constant blocks pending.
void GR_D3D_ApplyStates(bool builtinShaders);
// Lets go of the device's state objects (the device is going); the next apply makes them again.
void StateManager_ReleaseAll();
// The device is new: it is handed every group again, even in the form it was last handed. Apart
// from that, a group rebuilt to the form the device last took (another layer installed counts as
// new) is not handed again.
void StateManager_ForgetHanded();
// The device forms of the values (exposed for tests of the mappings).
GpuBlendState StateManager_BlendState(const StateValues& values);
GpuDepthStencilState StateManager_DepthStencilState(const StateValues& values);
GpuRasterizerState StateManager_RasterizerState(const StateValues& values);
GpuSamplerState StateManager_SamplerState(const StateSamplerValues& values);
// The record as the program starts: zero values, every bit raised.
void StateManager_Reset();
