/*
 * Turns the current matrices, state values and lights into the constant blocks of the built-in
 * programs and hands the changed ones to the device layer. Each block is built afresh on the stack
 * from the global state, so nothing is remembered between calls. The upload picks blocks by dirty
 * bit, and the builders can also be called alone.
 */
#include "graphics/state/builtin_constants.h"

#include <cstring>

#include "graphics/state/graphics_state.h"
#include "graphics/state/state_manager.h"
#include "platform/gpu/graphics_device_layer.h"

namespace {

// What a light that gives nothing carries: a zero colour.
constexpr LightConstants kLightOff = {{0.0f, 1.0f, 0.0f}, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}};

} // namespace

MatricesConstants BuiltinConstants_Matrices() {
    const Matrix44* m = GraphicsState_Get().matrices;
    Matrix44 worldViewProjection;
    // Multiplied here at each build from world-view and projection, so it follows a change to
    // either.
    Matrix_Multiply(&worldViewProjection, &m[kMatrixWorldView], &m[kMatrixProjection]);
    MatricesConstants block;
    std::memcpy(block.world, m[kMatrixWorld].m, sizeof block.world);
    std::memcpy(block.worldView, m[kMatrixWorldView].m, sizeof block.worldView);
    std::memcpy(block.worldViewProjection, worldViewProjection.m, sizeof block.worldViewProjection);
    return block;
}

VertexConstants BuiltinConstants_Vertex() {
    const StateValues& v = StateManager_Values();
    const float range = v.fogEnd - v.fogStart;
    // The fog distance becomes a factor to multiply by: start 100 and end 300 give 1 / 200 =
    // 0.005. An empty or reversed range gives 1, which avoids dividing by zero.
    return {v.lighting ? 1 : 0, v.fog ? 1 : 0, v.fogStart, range > 0.0f ? 1.0f / range : 1.0f};
}

LightsConstants BuiltinConstants_Lights() {
    const GraphicsState& state = GraphicsState_Get();
    LightsConstants block;
    std::memcpy(block.ambient, state.ambient, sizeof block.ambient);
    for (int32_t i = 0; i < kLightCount; ++i) {
        const GraphicsLight& light = state.lights[i];
        // Both arrays are indexed by the light's own number. An enabled light fills its entry in
        // one of them and the other keeps the zero colour; a disabled light leaves both off.
        block.directional[i] = block.point[i] = kLightOff;
        if (!light.enabled) continue;
        LightConstants& on = light.type == kLightPoint ? block.point[i] : block.directional[i];
        std::memcpy(on.position, light.position, sizeof on.position);
        on.range = light.range;
        std::memcpy(on.colour, light.colour, sizeof on.colour);
    }
    return block;
}

PixelConstants BuiltinConstants_Pixel() {
    const StateValues& v = StateManager_Values();
    // Zeroed first so that the padding is uploaded with defined bytes.
    PixelConstants block{};
    block.fog = v.fog ? 1 : 0;
    // The lowest byte comes first: 0xFF8040 gives 64, 128 and 255 over 255, about 0.251, 0.502 and
    // 1.
    for (int c = 0; c < 3; ++c) block.fogColour[c] = static_cast<float>((v.fogColour >> (8 * c)) & 0xFF) / 255.0f;
    block.alphaTest = v.alphaTest ? 1 : 0;
    block.alphaRef = static_cast<float>(v.alphaRef) / 255.0f;
    return block;
}

// The bits are tested independently, so one call can upload several blocks. They are not cleared
// here; that is left to the caller.
void BuiltinConstants_Upload(uint32_t dirty) {
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    if ((dirty & kStateDirtyMatrices) != 0) {
        const MatricesConstants block = BuiltinConstants_Matrices();
        layer->setConstants(GpuConstants::Matrices, &block, sizeof block);
    }
    if ((dirty & kStateDirtyVertexConstants) != 0) {
        const VertexConstants block = BuiltinConstants_Vertex();
        layer->setConstants(GpuConstants::VertexMaterial, &block, sizeof block);
    }
    if ((dirty & kStateDirtyLights) != 0) {
        const LightsConstants block = BuiltinConstants_Lights();
        layer->setConstants(GpuConstants::Lights, &block, sizeof block);
    }
    if ((dirty & kStateDirtyPixelConstants) != 0) {
        const PixelConstants block = BuiltinConstants_Pixel();
        layer->setConstants(GpuConstants::PixelMaterial, &block, sizeof block);
    }
}
