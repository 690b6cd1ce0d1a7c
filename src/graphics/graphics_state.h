#pragma once

#include <cstdint>

#include "foundation/matrix.h"
#include "graphics/gpu_state.h"

// The graphics state that drawing code sets and that outlives the device: the GPU state record with
// its stack (gpu_state.h), the matrices (matrices.h) and the light table (lights.h), in one record.

// Matrix slots: view, projection and world, and the two products computed from them.
constexpr int32_t kMatrixView = 0;
constexpr int32_t kMatrixProjection = 1;
constexpr int32_t kMatrixWorld = 2;
constexpr int32_t kMatrixWorldView = 3;
constexpr int32_t kMatrixWorldViewProjection = 4;
constexpr int32_t kMatrixSlots = 5;

constexpr int32_t kLightCount = 8;
constexpr uint32_t kLightDirectional = 0;
constexpr uint32_t kLightPoint = 1;

struct GraphicsLight {
    uint32_t type;     // kLightDirectional or kLightPoint
    bool enabled;
    float position[3]; // the direction of a directional light
    float range;
    float colour[4];   // red, green and blue bytes / 255; alpha 1
};

struct GraphicsState {
    GPUState gpu;
    // Where the GPU state's flushes go: the device's state layer, or a test's recorder. No reset
    // touches it.
    const GpuStateTarget* gpuTarget;
    Matrix44 matrices[kMatrixSlots];
    GraphicsLight lights[kLightCount];
    float ambient[4];
};

GraphicsState& GraphicsState_Get();
// The record as the program starts: the GPU state at its defaults with an empty stack, every matrix
// the identity, the lights off and the ambient colour black; the flush target stays.
void GraphicsState_Reset();
