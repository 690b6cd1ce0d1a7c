#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/state/builtin_constants.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/lights.h"
#include "graphics/state/state_manager.h"
#include "platform/gpu/graphics_device_layer.h"
#include "support/recording_gpu_state.h"
#include "support/scope_end.h"

namespace {

struct Upload {
    GpuConstants block;
    std::vector<uint8_t> bytes;
};

std::vector<Upload> g_uploads;

void RecordConstants(GpuConstants block, const void* data, uint32_t bytes) {
    const auto* at = static_cast<const uint8_t*>(data);
    g_uploads.push_back({block, std::vector<uint8_t>(at, at + bytes)});
}

// The null device with its constant uploads recorded, over the graphics state's start; the GPU
// state's values reach the device's state layer as a flush hands them down.
class BuiltinConstants : public testing::Test {
protected:
    void SetUp() override {
        m_layer = NullGraphicsDeviceLayer;
        m_layer.setConstants = RecordConstants;
        GraphicsDeviceLayer_Install(&m_layer);
        GraphicsState_Reset();
        StateManager_Reset();
        GPUState_FlushAll();
        GR_D3D_ApplyStates(true);
        g_uploads.clear();
    }
    void TearDown() override {
        GraphicsDeviceLayer_Install(nullptr);
        GraphicsState_Reset();
        StateManager_Reset();
        g_uploads.clear();
    }
    template <typename Block>
    Block Uploaded(GpuConstants which) {
        Block block{};
        for (const Upload& upload : g_uploads) {
            if (upload.block != which) continue;
            EXPECT_EQ(upload.bytes.size(), sizeof block);
            std::memcpy(&block, upload.bytes.data(), std::min(upload.bytes.size(), sizeof block));
        }
        return block;
    }
    GraphicsDeviceLayer m_layer{};
};

void ExpectLight(const LightConstants& light, const float position[3], float range, const float colour[4]) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(light.position[i], position[i]) << i;
    EXPECT_EQ(light.range, range);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(light.colour[i], colour[i]) << i;
}

constexpr float kOffPosition[3] = {0, 1, 0};
constexpr float kOffColour[4] = {0, 0, 0, 0};

// An enabled light fills the entry of its type at its index, the other half carrying the off
// pattern; a defined light that is not enabled gives the off pattern in both.
TEST_F(BuiltinConstants, EachLightFillsTheEntryOfItsType) {
    GR_LightDefinePoint(3, 1, 2, 3, 40, 0x0000FF);
    GR_LightEnable(3, true);
    GR_LightDefineDirection(0, 0, 0, 1, 0x00FF00);
    GR_LightEnable(0, true);
    GR_LightDefinePoint(5, 9, 9, 9, 9, 0xFFFFFF);
    GR_LightEnable(8, true);
    GR_LightEnable(-1, true);
    GR_SetAmbientColour(0x336699);
    EXPECT_NE(StateManager_DirtyBits() & kStateDirtyLights, 0u);
    GR_D3D_ApplyStates(true);
    ASSERT_EQ(g_uploads.size(), 1u) << "the lights block only";
    const LightsConstants block = Uploaded<LightsConstants>(GpuConstants::Lights);
    const float ambient[4] = {0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(block.ambient[i], ambient[i]);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    const float at[3] = {1, 2, 3}, direction[3] = {0, 0, 1};
    ExpectLight(block.point[3], at, 40, red);
    ExpectLight(block.directional[3], kOffPosition, 1, kOffColour);
    ExpectLight(block.directional[0], direction, 0, green);
    ExpectLight(block.point[0], kOffPosition, 1, kOffColour);
    for (int i : {1, 2, 4, 5, 6, 7}) {
        SCOPED_TRACE(i);
        ExpectLight(block.directional[i], kOffPosition, 1, kOffColour);
        ExpectLight(block.point[i], kOffPosition, 1, kOffColour);
    }
}

// The fog scale is the reciprocal of the fog's range, or 1 where the end is not above the start.
TEST_F(BuiltinConstants, FogScaleAndThePixelBlock) {
    const struct {
        float start, end, scale;
    } cases[] = {{0, 2, 0.5f}, {-1, 3, 0.25f}, {1, 1, 1}, {2, 1, 1}, {0, 0, 1}, {5, 5.5f, 2}};
    GPUState_SetRenderState(RS_FOGENABLE, 1);
    GPUState_SetRenderState(RS_LIGHTINGENABLE, 1);
    for (const auto& c : cases) {
        GPUState_SetRenderStateFloat(RS_FOGSTART, c.start);
        GPUState_SetRenderStateFloat(RS_FOGEND, c.end);
        GPUState_Flush();
        GR_D3D_ApplyStates(true);
        const VertexConstants block = Uploaded<VertexConstants>(GpuConstants::VertexMaterial);
        EXPECT_EQ(block.lighting, 1);
        EXPECT_EQ(block.fog, 1);
        EXPECT_EQ(block.fogStart, c.start);
        EXPECT_EQ(block.fogScale, c.scale) << c.start << " to " << c.end;
        g_uploads.clear();
    }
    GPUState_SetRenderState(RS_FOGCOLOR, 0x00804020);
    GPUState_SetRenderState(RS_ALPHATESTENABLE, 7);
    GPUState_SetRenderState(RS_ALPHATESTREF, 0x180);
    GPUState_Flush();
    GR_D3D_ApplyStates(true);
    const PixelConstants pixel = Uploaded<PixelConstants>(GpuConstants::PixelMaterial);
    EXPECT_EQ(pixel.fog, 1);
    EXPECT_EQ(pixel.fogColour[0], 0x20 / 255.0f);
    EXPECT_EQ(pixel.fogColour[1], 0x40 / 255.0f);
    EXPECT_EQ(pixel.fogColour[2], 0x80 / 255.0f);
    EXPECT_EQ(pixel.alphaTest, 1) << "a flag";
    EXPECT_EQ(pixel.alphaRef, 0x80 / 255.0f) << "the reference's low byte";
}

// The matrices block: world, world-view and world-view times projection, each row-major as the
// slots hold them.
TEST_F(BuiltinConstants, TheMatricesBlockCarriesTheProductWithTheProjection) {
    GraphicsState& state = GraphicsState_Get();
    for (int i = 0; i < 16; ++i) {
        state.matrices[kMatrixWorld].m[i] = static_cast<float>(i + 1);
        state.matrices[kMatrixWorldView].m[i] = static_cast<float>(i % 3);
        state.matrices[kMatrixProjection].m[i] = i % 5 == 0 ? 2.0f : 0.0f;
    }
    state.matrices[kMatrixProjection].m[12] = 1.0f;
    StateManager_RaiseDirty(kStateDirtyMatrices);
    GR_D3D_ApplyStates(true);
    const MatricesConstants block = Uploaded<MatricesConstants>(GpuConstants::Matrices);
    Matrix44 expected;
    Matrix_Multiply(&expected, &state.matrices[kMatrixWorldView], &state.matrices[kMatrixProjection]);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(block.world[i], i + 1.0f);
        EXPECT_EQ(block.worldView[i], static_cast<float>(i % 3));
        EXPECT_EQ(block.worldViewProjection[i], expected.m[i]) << i;
    }
    // Row 1 of world-view is (1, 2, 0, 1): twice its x, plus its w from the projection's last row.
    EXPECT_EQ(block.worldViewProjection[4], 3.0f);
    EXPECT_EQ(block.worldViewProjection[5], 4.0f);
}

// A draw with a game's shader leaves the four built-in blocks pending; the next draw with the
// built-in programs uploads all four.
TEST_F(BuiltinConstants, AGameShadersDrawLeavesThemForTheNextBuiltinDraw) {
    StateManager_RaiseDirty(kStateDirtyBuiltinConstants);
    GR_D3D_ApplyStates(false);
    EXPECT_TRUE(g_uploads.empty());
    EXPECT_EQ(StateManager_DirtyBits(), kStateDirtyBuiltinConstants);
    GR_D3D_ApplyStates(true);
    ASSERT_EQ(g_uploads.size(), 4u);
    EXPECT_EQ(g_uploads[0].block, GpuConstants::Matrices);
    EXPECT_EQ(g_uploads[1].block, GpuConstants::VertexMaterial);
    EXPECT_EQ(g_uploads[2].block, GpuConstants::Lights);
    EXPECT_EQ(g_uploads[3].block, GpuConstants::PixelMaterial);
    EXPECT_EQ(StateManager_DirtyBits(), 0u);
    GR_D3D_ApplyStates(true);
    EXPECT_EQ(g_uploads.size(), 4u) << "nothing dirty, nothing done";
}

} // namespace
