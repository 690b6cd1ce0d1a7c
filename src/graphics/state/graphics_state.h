#pragma once

#include <cstdint>

#include "foundation/matrix.h"
#include "graphics/state/gpu_state.h"

// The graphics state that drawing code sets and that outlives the device: the GPU state record with
// its stack (gpu_state.h), the matrices (matrices.h), the light table (lights.h) and the view
// (view.h), in one record.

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

// The view: the last 2-D view and projection built here, the viewport, the render size, the
// culling rectangle in view space and, computed from it when needed, in world space, and the
// clears. (The draw depth stands below, objects/instances/draw_depth.h.)
struct GraphicsView {
    int32_t yFlip;       // sign of the projection's height: 1, which nothing changes
    bool orthographic;   // the last projection built here is orthographic
    float zNear, zFar;
    int32_t viewport[4]; // x, y, w, h as last set with GR_SetViewport
    float view2D[5];     // x, y, w, h, angle of the last GR_SetView2D
    int32_t renderWidth, renderHeight;
    int32_t deviceViewport[4]; // as last handed to the device
    float cullRect[4];   // left, top, right, bottom in view space
    float cullWorld[4];  // min x, min y, max x, max y in world space, whole numbers
    bool cullStale;      // cullWorld must be computed again before use
    bool spriteCullBypass;
    uint32_t clearColour;
    int32_t clearCount;
};

// The script's own stack of matrices: levels 0 to 50, the top at the depth. Nothing in the engine
// reads it.
constexpr int32_t kMatrixStackTop = 50;
struct MatrixStack {
    Matrix44 levels[kMatrixStackTop + 1];
    int32_t depth;
};

// The lights as scripts defined them, which they read back and game shaders receive; the device's
// light table (lights above) is kept beside it in the form the built-in programs want.
struct LightState {
    float direction[kLightCount][4];     // directional: (-x, -y, -z, 1) of the unit direction
    float positionRange[kLightCount][4]; // point: x, y, z, range
    float colour[kLightCount][4];        // red, green, blue bytes / 255, and 1
    float enabled[kLightCount];          // 1 or 0
    int32_t type[kLightCount];           // kLightDirectional or kLightPoint
    bool lighting;
    uint32_t ambient; // 0x00BBGGRR as given
};

struct GraphicsState {
    GPUState gpu;
    // Where the GPU state's flushes go: the device's state layer, or a test's recorder. No reset
    // touches it.
    const GpuStateTarget* gpuTarget;
    Matrix44 matrices[kMatrixSlots];
    GraphicsLight lights[kLightCount];
    float ambient[4];
    GraphicsView view;
    MatrixStack matrixStack;
    LightState scriptLights;
};

GraphicsState& GraphicsState_Get();
// The record as the program starts: the GPU state at its defaults with an empty stack, every matrix
// the identity, the lights off and the ambient colour black (the script's ambient colour white),
// the matrix stack empty over the identity; the flush target stays.
void GraphicsState_Reset();
// As a pass of the program begins: every GPU state at its default (its stack left alone), the
// script's matrix stack empty over the identity and every light back to its start.
void GraphicsState_PassStart();
