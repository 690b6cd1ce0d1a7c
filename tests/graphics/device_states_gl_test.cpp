#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/textures/device_texture.h"
#include "foundation/run/run_settings.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "platform/gpu/graphics_device_layer.h"
#include "support/gl_device_fixture.h"
#include "support/scope_end.h"

namespace {

// A frame open on the 4 x 4 back-buffer texture, every state at its default but blending, which
// each test sets as it needs.
class DeviceStates : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        MakeDevice(4, 4, kStartShowOnce);
        GR_BeginFrame();
    }
    void TearDown() override {
        GR_EndFrame(false);
        GlDeviceTest::TearDown();
    }
    uint32_t Pixel(int32_t x, int32_t y) { return Pixels(GR_BackbufferTexture()).at(y * 4 + x); }
};

float Channel(uint32_t pixel, int channel) { return static_cast<float>((pixel >> (8 * channel)) & 0xFF) / 255.0f; }

// Each channel within `tolerance` of the expected value.
::testing::AssertionResult Near(uint32_t actual, const float expected[4], int tolerance) {
    for (int c = 0; c < 4; ++c) {
        const int want = static_cast<int>(std::lround(std::clamp(expected[c], 0.0f, 1.0f) * 255.0f));
        const int got = static_cast<int>((actual >> (8 * c)) & 0xFF);
        if (std::abs(got - want) > tolerance)
            return ::testing::AssertionFailure() << "channel " << c << " is " << got << ", wanted " << want;
    }
    return ::testing::AssertionSuccess();
}

// A colour factor by its number, for the source s over the destination d: numbers the device has
// no colour form for (1, 12, 13) are zero; the blend constant is (0, 0, 0, 0).
float ColourFactor(int32_t factor, const float s[4], const float d[4], int c) {
    switch (factor) {
    case 2: return 1;
    case 3: return s[c];
    case 4: return 1 - s[c];
    case 5: return s[3];
    case 6: return 1 - s[3];
    case 7: return d[3];
    case 8: return 1 - d[3];
    case 9: return d[c];
    case 10: return 1 - d[c];
    case 11: return std::min(s[3], 1 - d[3]);
    case 15: return 1;
    default: return 0;
    }
}

// An alpha factor: colour numbers act as their alpha forms (3 as source alpha, 9 as destination
// alpha), and the saturated source alpha is one.
float AlphaFactor(int32_t factor, const float s[4], const float d[4]) {
    switch (factor) {
    case 2:
    case 11:
    case 15: return 1;
    case 3:
    case 5: return s[3];
    case 4:
    case 6: return 1 - s[3];
    case 7:
    case 9: return d[3];
    case 8:
    case 10: return 1 - d[3];
    default: return 0;
    }
}

// Each factor pair over a known destination, with blending on; separate alpha blending (id 33) is
// off in every case but one, and the alpha factors of ids 34 and 35 apply all the same.
TEST_F(DeviceStates, BlendFactorsGiveWhatTheirFormulasGive) {
    const struct {
        int32_t src, dest, srcAlpha, destAlpha;
        uint32_t separateAlpha;
    } cases[] = {
        {5, 6, 5, 6, 0},   {2, 2, 2, 2, 0},   {1, 2, 2, 1, 0},    {12, 2, 2, 2, 0},  {13, 2, 2, 2, 0},
        {3, 4, 3, 4, 0},   {9, 10, 9, 10, 0}, {7, 8, 7, 8, 0},    {11, 2, 11, 2, 0}, {14, 15, 14, 15, 0},
        {2, 1, 2, 3, 0},   {2, 1, 1, 2, 0},   {2, 1, 1, 2, 1},    {6, 5, 4, 10, 0},  {10, 3, 8, 7, 0},
    };
    const uint32_t destination = Rgba(200, 100, 50, 128);
    const uint32_t source = Rgba(64, 128, 255, 191);
    float s[4], d[4];
    for (int c = 0; c < 4; ++c) {
        s[c] = Channel(source, c);
        d[c] = Channel(destination, c);
    }
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.src << " " << k.dest << " " << k.srcAlpha << " " << k.destAlpha);
        GPUState_SetRenderState(RS_BLENDENABLE, 0);
        FillQuad(destination);
        GPUState_SetRenderState(RS_BLENDENABLE, 1);
        GPUState_SetRenderState(RS_SRCBLEND, k.src);
        GPUState_SetRenderState(RS_DESTBLEND, k.dest);
        GPUState_SetRenderState(RS_SRCBLENDALPHA, k.srcAlpha);
        GPUState_SetRenderState(RS_DESTBLENDALPHA, k.destAlpha);
        GPUState_SetRenderState(RS_SEPALPHAENABLE, k.separateAlpha);
        FillQuad(source);
        float expected[4];
        for (int c = 0; c < 3; ++c) expected[c] = s[c] * ColourFactor(k.src, s, d, c) + d[c] * ColourFactor(k.dest, s, d, c);
        expected[3] = s[3] * AlphaFactor(k.srcAlpha, s, d) + d[3] * AlphaFactor(k.destAlpha, s, d);
        EXPECT_TRUE(Near(Pixel(1, 2), expected, 1));
    }
}

// Blending off writes the source as it is; the write mask keeps the channels it leaves out.
TEST_F(DeviceStates, BlendingOffAndTheWriteMask) {
    GPUState_SetRenderState(RS_BLENDENABLE, 0);
    FillQuad(Rgba(10, 20, 30, 40));
    FillQuad(Rgba(200, 150, 100, 50));
    EXPECT_EQ(Pixel(0, 0), Rgba(200, 150, 100, 50));
    GPUState_SetRenderState(RS_COLORWRITEENABLE, 0x5);
    FillQuad(Rgba(1, 2, 3, 4));
    EXPECT_EQ(Pixel(3, 3), Rgba(1, 150, 3, 50));
    GR_Clear(Rgba(7, 7, 7, 7), 1.0f, 0, kClearAll);
    EXPECT_EQ(Pixel(2, 2), Rgba(7, 7, 7, 7)) << "a clear writes every channel";
    FillQuad(Rgba(9, 9, 9, 9));
    EXPECT_EQ(Pixel(2, 2), Rgba(9, 7, 9, 7)) << "and leaves the mask in force";
}

// A triangle in the left half running clockwise as the target is seen (top row on top), and one in
// the right half running the other way: the front faces are the clockwise ones, on an off-screen
// target and on the window.
TEST_F(DeviceStates, CullingFollowsTheWinding) {
    GPUState_SetRenderState(RS_BLENDENABLE, 0);
    const uint32_t clockwise = Rgba(255, 0, 0), anticlockwise = Rgba(0, 0, 255), background = Rgba(0, 0, 0);
    auto draw = [&](uint32_t cull) {
        GR_Clear(background, 1.0f, 0, kClearAll);
        GPUState_SetRenderState(RS_CULLMODE, cull);
        auto* v = static_cast<ColourVertex*>(GR_AllocVerts(kPrimitiveTriangleList, nullptr, kVertexFormatColour, 6));
        v[0] = {-1, 1, 0, clockwise};
        v[1] = {0, 1, 0, clockwise};
        v[2] = {-1, -1, 0, clockwise};
        v[3] = {0, 1, 0, anticlockwise};
        v[4] = {0, -1, 0, anticlockwise};
        v[5] = {1, 1, 0, anticlockwise};
        GR_FlushBatch();
    };
    const struct {
        uint32_t cull;
        uint32_t left, right;
    } cases[] = {{0, clockwise, anticlockwise}, {1, background, anticlockwise}, {2, clockwise, background},
                 {3, clockwise, anticlockwise}};
    for (const auto& c : cases) {
        draw(c.cull);
        EXPECT_EQ(Pixel(0, 0), c.left) << "target, cull " << c.cull;
        EXPECT_EQ(Pixel(2, 0), c.right) << "target, cull " << c.cull;
    }
    // The window's own buffer runs its rows the other way; what is seen is the same.
    ASSERT_TRUE(GR_PushRenderTarget());
    AtScopeEnd pop([] { GR_PopRenderTarget(); });
    GR_SetRenderTarget(0, nullptr);
    for (const auto& c : cases) {
        draw(c.cull);
        uint32_t row[4] = {};
        ASSERT_TRUE(GraphicsDeviceLayer_Get()->readWindow(0, 0, 4, 1, row));
        EXPECT_EQ(row[0], c.left) << "window, cull " << c.cull;
        EXPECT_EQ(row[2], c.right) << "window, cull " << c.cull;
    }
}

// Stencil operations on a value first set by replacing: the wrapping increment and decrement (7
// and 8) run over, the clamping ones (4 and 5) stop; the value is read back by an equality test.
TEST_F(DeviceStates, StencilIncrementAndDecrementWrap) {
    GPUState_SetRenderState(RS_BLENDENABLE, 0);
    const struct {
        uint32_t start, op, result;
    } cases[] = {{255, 7, 0}, {0, 8, 255}, {255, 4, 255}, {0, 5, 0}, {41, 7, 42}, {41, 8, 40}, {41, 6, 214}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " op " << c.op);
        GR_Clear(Rgba(0, 0, 0), 1.0f, 0, kClearAll);
        GPUState_SetRenderState(RS_STENCILENABLE, 1);
        GPUState_SetRenderState(RS_STENCILFUNC, 8);
        GPUState_SetRenderState(RS_STENCILREF, c.start);
        GPUState_SetRenderState(RS_STENCILPASS, 3);
        GPUState_SetRenderState(RS_COLORWRITEENABLE, 0);
        FillQuad(0);
        GPUState_SetRenderState(RS_STENCILPASS, c.op);
        FillQuad(0);
        GPUState_SetRenderState(RS_STENCILPASS, 1);
        GPUState_SetRenderState(RS_COLORWRITEENABLE, 15);
        GPUState_SetRenderState(RS_STENCILFUNC, 3);
        GPUState_SetRenderState(RS_STENCILREF, c.result);
        FillQuad(Rgba(0, 255, 0));
        EXPECT_EQ(Pixel(1, 1), Rgba(0, 255, 0));
        GPUState_SetRenderState(RS_STENCILREF, (c.result + 1) & 0xFF);
        FillQuad(Rgba(255, 0, 0));
        EXPECT_EQ(Pixel(1, 1), Rgba(0, 255, 0)) << "no other value passes";
    }
}

// The older package format has no depth write of its own: turning the depth test on (or off) turns
// depth writes with it. The newer format keeps them apart, so with writes off a far quad still
// passes where a near one was drawn.
TEST_F(DeviceStates, TheOlderFormatWritesDepthWithTheTest) {
    const bool newer = RunSettings_NewPackageFormat();
    AtScopeEnd putBack([newer] { RunSettings_SetNewPackageFormat(newer); });
    GPUState_SetRenderState(RS_BLENDENABLE, 0);
    for (const bool newerFormat : {false, true}) {
        SCOPED_TRACE(newerFormat ? "newer" : "older");
        RunSettings_SetNewPackageFormat(newerFormat);
        GR_Clear(Rgba(0, 0, 0), 1.0f, 0, kClearAll);
        GPUState_SetRenderState(RS_ZTESTENABLE, 0);
        GPUState_SetRenderState(RS_ZWRITEENABLE, 0);
        GR_FlushBatch();
        GPUState_SetRenderState(RS_ZTESTENABLE, 1);
        FillQuad(Rgba(255, 0, 0), 0.2f);
        FillQuad(Rgba(0, 255, 0), 0.8f);
        EXPECT_EQ(Pixel(2, 1), newerFormat ? Rgba(0, 255, 0) : Rgba(255, 0, 0));
        // With the test off neither format writes depth: the older one still holds the near
        // quad's 0.2, which an equality test then finds; the newer one never wrote it.
        GPUState_SetRenderState(RS_ZWRITEENABLE, 1);
        GPUState_SetRenderState(RS_ZTESTENABLE, 0);
        FillQuad(Rgba(0, 0, 255), 0.1f);
        GPUState_SetRenderState(RS_ZTESTENABLE, 1);
        GPUState_SetRenderState(RS_ZFUNC, 3);
        FillQuad(Rgba(255, 255, 255), 0.2f);
        EXPECT_EQ(Pixel(2, 1), newerFormat ? Rgba(0, 0, 255) : Rgba(255, 255, 255));
        GPUState_SetRenderState(RS_ZFUNC, 4);
        GPUState_SetRenderState(RS_ZTESTENABLE, 0);
    }
}

// A 2 x 2 texture over the 4 x 4 target (texture coordinates 0 to `span`) through stage 0's sampler.
class Sampling : public DeviceStates {
protected:
    void SetUp() override {
        DeviceStates::SetUp();
        GPUState_SetRenderState(RS_BLENDENABLE, 0);
        m_texture = GR_Texture_CreateFromPixels(kTexels, 2, 2, nullptr);
    }
    void TearDown() override {
        GR_FlushBatch();
        GR_Texture_Free(m_texture);
        DeviceStates::TearDown();
    }
    std::vector<uint32_t> Draw(float span) {
        auto* v = static_cast<TexturedVertex*>(GR_AllocVerts(kPrimitiveTriangleStrip, m_texture, kVertexFormatTextured, 4));
        v[0] = {0, 0, 0xFFFFFFFFu, -1, 1, 0};
        v[1] = {span, 0, 0xFFFFFFFFu, 1, 1, 0};
        v[2] = {0, span, 0xFFFFFFFFu, -1, -1, 0};
        v[3] = {span, span, 0xFFFFFFFFu, 1, -1, 0};
        GR_FlushBatch();
        return Pixels(GR_BackbufferTexture());
    }
    // Red rises along x, green along y.
    static constexpr uint32_t kTexels[4] = {Rgba(0, 0, 0), Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(255, 255, 0)};
    CDeviceTexture* m_texture = nullptr;
};

// Linear filtering at pixel centre p (in texels: (p + 0.5) / 2 - 0.5, clamped at the edges) weighs
// the two texels beside it; point filtering takes the texel it falls in.
float LinearWeight(int pixel) { return std::clamp((pixel + 0.5f) / 2.0f - 0.5f, 0.0f, 1.0f); }

void ExpectFiltered(const std::vector<uint32_t>& pixels, bool linear) {
    ASSERT_EQ(pixels.size(), 16u);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const float expected[4] = {linear ? LinearWeight(x) : static_cast<float>(x / 2),
                                       linear ? LinearWeight(y) : static_cast<float>(y / 2), 0.0f, 1.0f};
            EXPECT_TRUE(Near(pixels[y * 4 + x], expected, 2)) << x << "," << y;
        }
    }
}

void SetFilters(uint32_t mag, uint32_t min, uint32_t mip) {
    GPUState_SetSamplerState(0, SS_MAGFILTER, mag);
    GPUState_SetSamplerState(0, SS_MINFILTER, min);
    GPUState_SetSamplerState(0, SS_MIPFILTER, mip);
}

TEST_F(Sampling, PointAgainstLinear) {
    const struct {
        uint32_t mag, min, mip;
        bool linear;
    } cases[] = {{0, 0, 0, false}, {1, 1, 0, true}, {1, 1, 1, true}, {0, 0, 1, false}, {1, 0, 0, true}, {0, 1, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "filters " << c.mag << " " << c.min << " " << c.mip);
        SetFilters(c.mag, c.min, c.mip);
        ExpectFiltered(Draw(1.0f), c.linear);
    }
}

// Mip filter 2 chooses anisotropic filtering whatever the other two filters say: the texture is
// filtered between its texels (the driver's own weights), the same under every pair of them.
TEST_F(Sampling, MipFilterTwoIsAnisotropicWhateverTheOtherFilters) {
    SetFilters(0, 0, 2);
    const std::vector<uint32_t> anisotropic = Draw(1.0f);
    ASSERT_EQ(anisotropic.size(), 16u);
    for (int x = 0; x + 1 < 4; ++x) EXPECT_LT(anisotropic[x] & 0xFF, anisotropic[x + 1] & 0xFF) << x;
    EXPECT_GT(anisotropic[1] & 0xFF, 0u);
    EXPECT_LT(anisotropic[2] & 0xFF, 255u);
    for (const uint32_t mag : {0u, 1u}) {
        for (const uint32_t min : {0u, 1u}) {
            SetFilters(mag, min, 2);
            EXPECT_EQ(Draw(1.0f), anisotropic) << mag << " " << min;
        }
    }
}

// Texture coordinates 0 to 2 under point filtering: wrapping repeats the texture, clamping
// stretches its last column and row.
TEST_F(Sampling, WrapAgainstClamp) {
    GPUState_SetTextureInterpolation(false);
    const struct {
        uint32_t u, v;
    } cases[] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "address " << c.u << " " << c.v);
        GPUState_SetSamplerState(0, SS_ADDRESSU, c.u);
        GPUState_SetSamplerState(0, SS_ADDRESSV, c.v);
        const std::vector<uint32_t> pixels = Draw(2.0f);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const int column = c.u == 0 ? x % 2 : std::min(x, 1);
                const int row = c.v == 0 ? y % 2 : std::min(y, 1);
                EXPECT_EQ(pixels[y * 4 + x], kTexels[row * 2 + column]) << x << "," << y;
            }
        }
    }
}

// A sampler state changed on a stage without a texture waits for one to be bound there.
TEST_F(Sampling, AStageWithoutATextureTakesItsSamplerWhenOneIsBound) {
    GPUState_SetTextureInterpolation(false);
    ExpectFiltered(Draw(1.0f), false);
    GR_SetTexture(0, nullptr);
    GPUState_SetTextureInterpolation(true);
    GR_FlushBatch();
    ExpectFiltered(Draw(1.0f), true);
}

// What reaches a device layer's state entries, counted on the way to the layer it wraps.
struct StateCalls {
    int blend = 0, depthStencil = 0, rasterizer = 0, sampler = 0;
    bool operator==(const StateCalls&) const = default;
};
StateCalls g_stateCalls;
const GraphicsDeviceLayer* g_wrappedLayer = nullptr;

GraphicsDeviceLayer CountingLayer(const GraphicsDeviceLayer* wrapped) {
    g_wrappedLayer = wrapped;
    GraphicsDeviceLayer counting = *wrapped;
    counting.setBlendState = [](const GpuBlendState& state) {
        ++g_stateCalls.blend;
        g_wrappedLayer->setBlendState(state);
    };
    counting.setDepthStencilState = [](const GpuDepthStencilState& state) {
        ++g_stateCalls.depthStencil;
        g_wrappedLayer->setDepthStencilState(state);
    };
    counting.setRasterizerState = [](const GpuRasterizerState& state) {
        ++g_stateCalls.rasterizer;
        g_wrappedLayer->setRasterizerState(state);
    };
    counting.setSamplerState = [](int32_t stage, const GpuSamplerState& state) {
        ++g_stateCalls.sampler;
        g_wrappedLayer->setSamplerState(stage, state);
    };
    return counting;
}

std::string Describe(const StateCalls& c) {
    return "blend " + std::to_string(c.blend) + ", depth-stencil " + std::to_string(c.depthStencil) + ", rasterizer " +
           std::to_string(c.rasterizer) + ", sampler " + std::to_string(c.sampler);
}

// A frame that hands every state down again (as each frame's start does) and sets states to what
// they already are between its draws sends the device nothing; a real change still reaches it
// and shows, and a layer that never took the states is handed all that are handed down.
TEST_F(Sampling, StatesHandedDownUnchangedDoNotReachTheDevice) {
    const GraphicsDeviceLayer* device = GraphicsDeviceLayer_Get();
    static GraphicsDeviceLayer counting, second;
    counting = CountingLayer(device);
    AtScopeEnd restore([device] {
        GR_FlushBatch();
        GraphicsDeviceLayer_Install(device);
    });
    GraphicsDeviceLayer_Install(&counting);
    g_stateCalls = {};
    SetFilters(0, 0, 0);
    ExpectFiltered(Draw(1.0f), false);
    // Every stage's sampler is due after the device was made; how many the first draw hands over
    // is the device's business, but at least stage 0's.
    const int stages = g_stateCalls.sampler;
    ASSERT_GE(stages, 1);
    const StateCalls first{1, 1, 1, stages};
    ASSERT_EQ(g_stateCalls, first) << Describe(g_stateCalls) << ": a new layer takes each group once";

    for (int frame = 0; frame < 3; ++frame) {
        GPUState_FlushAll();
        GPUState_SetRenderState(RS_BLENDENABLE, 0);
        GPUState_SetRenderState(RS_CULLMODE, 0);
        SetFilters(0, 0, 0);
        GR_SetTexture(0, nullptr);
        ExpectFiltered(Draw(1.0f), false);
        GPUState_SetRenderState(RS_BLENDENABLE, 1);
        GPUState_SetRenderState(RS_BLENDENABLE, 0);
        ExpectFiltered(Draw(1.0f), false);
    }
    EXPECT_EQ(g_stateCalls, first) << Describe(g_stateCalls) << ": repeated states reach nothing";

    SetFilters(1, 1, 0);
    ExpectFiltered(Draw(1.0f), true);
    GPUState_SetRenderState(RS_BLENDENABLE, 1);
    GPUState_SetRenderState(RS_SRCBLEND, 2);
    GPUState_SetRenderState(RS_DESTBLEND, 2);
    // One over itself, added: each texel's channels doubled (saturated).
    const std::vector<uint32_t> added = Draw(1.0f);
    ASSERT_EQ(added.size(), 16u);
    EXPECT_EQ(added[15], Rgba(255, 255, 0)) << "the bottom right texel, yellow, stays yellow";
    EXPECT_TRUE(Near(added[5], std::array<float, 4>{std::min(1.0f, 2 * LinearWeight(1)), std::min(1.0f, 2 * LinearWeight(1)), 0, 1}.data(), 3));
    const StateCalls changed{2, 1, 1, stages + 1};
    EXPECT_EQ(g_stateCalls, changed) << Describe(g_stateCalls) << ": each change reaches the device once";

    second = counting;
    GraphicsDeviceLayer_Install(&second);
    GPUState_FlushAll();
    Draw(1.0f);
    const StateCalls again{3, 2, 2, stages + 2};
    EXPECT_EQ(g_stateCalls, again) << Describe(g_stateCalls) << ": another layer takes every group handed down";
}

} // namespace
