#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "assets/skeleton/sk_runtime.h"
#include "assets/skeleton/skeleton.h"
#include "draw/draw_state.h"
#include "draw/sprites/skeleton_draw.h"
#include "draw/sprites/skeleton_draw_fixture.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/draw_colour.h"
#include "graphics/state/gpu_state.h"
#include "graphics/shaders/shaders.h"
#include "packbuilder/source.h"
#include "support/gl_device_fixture.h"
#include "support/package_fixture.h"
#include "support/pass_through_shader.h"

namespace {

constexpr int32_t kSkeletonSide = 32;
constexpr uint32_t kSkeletonBackground = Rgba(20, 40, 60);
constexpr uint32_t kSkeletonPage = Rgba(200, 100, 50);

// The test skeleton on a 32 x 32 back buffer (the 2-D view over its pixels), its page one solid
// colour: the root at (24, 8) puts "front" over x 22..26, y 6..10; the arm at (10, 20) puts "back"
// over x 6..14, y 18..22.
class SkeletonPixels : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        SkeletonRuntime_SetYDown(false); // the y axis up, whatever a test before left
        SkeletonSprite_InstallHooks();
        Draw_ResetColour();
        Draw_InitDefaults();
        MakeDevice(kSkeletonSide, kSkeletonSide, kStartShowOnce, false);
        BeforeSkeleton();
        ASSERT_TRUE(LoadTestSkeleton(sprite_, kSkeletonPage, &png_));
        skeleton_ = SkSkeleton_Create(sprite_.Data());
        ASSERT_NE(skeleton_, nullptr);
        skeleton_->x = 24;
        skeleton_->y = 8;
        SkBone* arm = SkSkeleton_FindBone(skeleton_, "arm");
        arm->x = -14;
        arm->y = 12;
        SkSkeleton_UpdateWorldTransform(skeleton_);
        GR_BeginFrame();
    }
    void TearDown() override {
        GR_EndFrame(false);
        SkSkeleton_Dispose(skeleton_);
        sprite_.Free();
        AfterSkeleton();
        GlDeviceTest::TearDown();
        Draw_InitDefaults();
        Draw_ResetColour();
        SkeletonRuntime_SetYDown(false);
    }

    // What a test adds on the device before the skeleton loads, and takes away before the device ends.
    virtual void BeforeSkeleton() {}
    virtual void AfterSkeleton() {}

    // Only the slots named show their attachments.
    void Show(std::initializer_list<const char*> names) {
        for (SkSlot* slot : skeleton_->slots) {
            bool shown = false;
            for (const char* name : names) shown |= slot->data->name == name;
            if (!shown) SkSlot_SetAttachment(slot, nullptr);
        }
    }
    std::vector<uint32_t> Drawn(uint32_t colour = 0xFFFFFF, float alpha = 1.0f) {
        GR_Clear(kSkeletonBackground, 1.0f, 0, kClearAll);
        SkeletonDraw_Skeleton(sprite_, skeleton_, colour, alpha);
        return Pixels(GR_BackbufferTexture());
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[y * kSkeletonSide + x]; }

    std::vector<uint8_t> png_;
    CSkeletonSprite sprite_;
    SkSkeleton* skeleton_ = nullptr;
};

::testing::AssertionResult NearPixel(uint32_t actual, uint32_t wanted, int tolerance = 2) {
    for (int c = 0; c < 3; ++c) {
        const int a = static_cast<int>(actual >> (8 * c) & 0xFF), w = static_cast<int>(wanted >> (8 * c) & 0xFF);
        if (std::abs(a - w) > tolerance)
            return ::testing::AssertionFailure() << "channel " << c << " is " << a << ", wanted " << w;
    }
    return ::testing::AssertionSuccess();
}

// The page's colour times slot colour times draw colour, over the background in the vertex alpha:
// colour 0x0000FF at alpha 0.5 is red 255 and alpha 127 (not 128) in the vertex.
TEST_F(SkeletonPixels, PageTimesSlotTimesDrawColourOverTheBackground) {
    Show({"back"});
    SkSlot* back = SkSkeleton_FindSlot(skeleton_, "back");
    const float a = 127.0f / 255.0f;
    const struct {
        SkColor slot;
        uint32_t colour;
        float alpha;
        uint32_t pixel;
    } cases[] = {
        {{1, 0.5f, 0, 1}, 0xFFFFFF, 1.0f, Rgba(200, 50, 0)},
        {{1, 1, 1, 1}, 0x0000FF, 0.5f,
         Rgba(static_cast<uint32_t>(std::lround(200 * a + 20 * (1 - a))), static_cast<uint32_t>(std::lround(40 * (1 - a))),
              static_cast<uint32_t>(std::lround(60 * (1 - a))))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixel);
        back->color = c.slot;
        const std::vector<uint32_t> pixels = Drawn(c.colour, c.alpha);
        EXPECT_TRUE(NearPixel(At(pixels, 10, 20), c.pixel));
        EXPECT_TRUE(NearPixel(At(pixels, 6, 18), c.pixel)) << "the box's first pixel";
        EXPECT_TRUE(NearPixel(At(pixels, 13, 21), c.pixel)) << "the box's last pixel";
        EXPECT_TRUE(NearPixel(At(pixels, 14, 20), kSkeletonBackground)) << "right of the box";
        EXPECT_TRUE(NearPixel(At(pixels, 10, 17), kSkeletonBackground)) << "above the box";
    }
}

// An additive slot draws with the game's blend state while the switch is off, and adds (source
// alpha, one) while it is on; the game's states are back after the skeleton either way.
TEST_F(SkeletonPixels, AnAdditiveSlotAddsOnlyWithSkeletonBlendModesOn) {
    Show({"front"});
    const struct {
        bool on;
        uint32_t pixel;
    } cases[] = {{false, kSkeletonPage}, {true, Rgba(220, 140, 110)}};
    const uint32_t before[4] = {GPUState_GetRenderState(RS_SRCBLEND), GPUState_GetRenderState(RS_DESTBLEND),
                                GPUState_GetRenderState(RS_SRCBLENDALPHA), GPUState_GetRenderState(RS_DESTBLENDALPHA)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on);
        Draw_SetSkeletonBlendModes(c.on);
        const std::vector<uint32_t> pixels = Drawn();
        EXPECT_TRUE(NearPixel(At(pixels, 24, 8), c.pixel));
        EXPECT_TRUE(NearPixel(At(pixels, 27, 8), kSkeletonBackground));
        EXPECT_EQ(GPUState_GetRenderState(RS_SRCBLEND), before[0]);
        EXPECT_EQ(GPUState_GetRenderState(RS_DESTBLEND), before[1]);
        EXPECT_EQ(GPUState_GetRenderState(RS_SRCBLENDALPHA), before[2]);
        EXPECT_EQ(GPUState_GetRenderState(RS_DESTBLENDALPHA), before[3]);
    }
}

// The clip triangle, about the root at (24, 8), keeps what lies where x + y < 32: the pixels of
// "back" beyond that line stay the background. A mesh covers the pixels inside its triangle
// (10, 20), (16, 20), (10, 26) only.
TEST_F(SkeletonPixels, AClipLeavesThePixelsOutsideItAndAMeshCoversItsTriangle) {
    ASSERT_TRUE(SkSkeleton_SetSkinByName(skeleton_, "clipped"));
    ASSERT_TRUE(SkSkeleton_SetAttachment(skeleton_, "clip", "clip"));
    Show({"clip", "back"});
    std::vector<uint32_t> pixels = Drawn();
    EXPECT_TRUE(NearPixel(At(pixels, 7, 19), kSkeletonPage)) << "x + y = 27 is inside the clip";
    EXPECT_TRUE(NearPixel(At(pixels, 12, 18), kSkeletonPage)) << "x + y = 31 is inside the clip";
    EXPECT_TRUE(NearPixel(At(pixels, 13, 21), kSkeletonBackground)) << "x + y = 35 is outside the clip";
    EXPECT_TRUE(NearPixel(At(pixels, 11, 21), kSkeletonBackground)) << "x + y = 33 is outside the clip";

    ASSERT_TRUE(SkSkeleton_SetAttachment(skeleton_, "tri", "mesh"));
    Show({"tri"});
    pixels = Drawn();
    EXPECT_TRUE(NearPixel(At(pixels, 10, 20), kSkeletonPage));
    EXPECT_TRUE(NearPixel(At(pixels, 14, 20), kSkeletonPage));
    EXPECT_TRUE(NearPixel(At(pixels, 10, 24), kSkeletonPage));
    EXPECT_TRUE(NearPixel(At(pixels, 14, 23), kSkeletonBackground)) << "beyond the hypotenuse";
    EXPECT_TRUE(NearPixel(At(pixels, 16, 20), kSkeletonBackground));
    EXPECT_TRUE(NearPixel(At(pixels, 9, 20), kSkeletonBackground));
}

// A shader whose pixels show the tint-black uniform's red, green and blue, opaque.
const std::string kTintShader = std::string("shader sh_tint {\n    type 1\n") + kPassThroughVertex + R"(    pixel_block PixelGlobals 0
    pixel_uniform vt_SpineTintBlackColour float4
    pixel "#version 330 core"
    pixel "layout(std140) uniform PixelGlobals { vec4 vt_SpineTintBlackColour; };"
    pixel "out vec4 target;"
    pixel "void main() {"
    pixel "    target = vec4(vt_SpineTintBlackColour.rgb, 1.0);"
    pixel "}"
}
)";

// The skeleton drawn under a game shader that has the tint-black uniform.
class SkeletonTintPixels : public SkeletonPixels {
protected:
    void BeforeSkeleton() override {
        m_built = packbuilder::BuildFromSource(kTintShader, "tint.kpk");
        ASSERT_TRUE(m_built.Ok()) << m_built.error;
        m_package = std::make_unique<PackageFixture>(m_built.bytes);
        ASSERT_TRUE(m_package->Load()) << m_package->Consoles().Error();
        ASSERT_GE(Shader_FindByName("sh_tint"), 0);
    }
    void AfterSkeleton() override {
        Shader_SetPending(nullptr);
        if (Shader_Changed()) Shader_Apply();
        m_package.reset();
    }
    std::vector<uint32_t> DrawnUnderShader(uint32_t colour) {
        Shader_SetPending(Shader_Get(Shader_FindByName("sh_tint")));
        if (Shader_Changed()) Shader_Apply();
        std::vector<uint32_t> pixels = Drawn(colour);
        Shader_SetPending(nullptr);
        if (Shader_Changed()) Shader_Apply();
        return pixels;
    }

    packbuilder::BuildResult m_built;
    std::unique_ptr<PackageFixture> m_package;
};

// Each slot's tint reaches the shader before its own triangles are drawn: the draw colour times the
// slot's dark colour, black for a slot without one. "back" (drawn first) and "front" each show
// their own tint, so the batch holding "back" went out before "front"'s tint was written.
TEST_F(SkeletonTintPixels, EachSlotIsDrawnWithItsOwnTint) {
    Show({"back", "front"});
    SkSlot* back = SkSkeleton_FindSlot(skeleton_, "back");
    SkSlot* front = SkSkeleton_FindSlot(skeleton_, "front");
    const struct {
        const char* what;
        uint32_t colour;
        bool backDark, frontDark;
        SkColor backTint, frontTint;
    } cases[] = {
        {"white, two dark colours", 0xFFFFFF, true, true, {1, 0.5f, 0, 1}, {0, 0, 1, 1}},
        {"half red and green, two dark colours", 0x0080FF, true, true, {1, 0.5f, 0, 1}, {0, 1, 1, 1}},
        {"white, only the front dark", 0xFFFFFF, false, true, {0.5f, 1, 1, 1}, {0.25f, 0.75f, 0, 1}},
    };
    auto expected = [](uint32_t colour, const SkColor& dark, bool has) {
        if (!has) return Rgba(0, 0, 0);
        auto channel = [&](int shift, float d) {
            return static_cast<uint32_t>(
                std::lround(static_cast<float>(colour >> shift & 0xFF) / 255.0f * d * 255.0f));
        };
        return Rgba(channel(0, dark.r), channel(8, dark.g), channel(16, dark.b));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        back->darkColor = c.backTint;
        back->hasDarkColor = c.backDark;
        front->darkColor = c.frontTint;
        front->hasDarkColor = c.frontDark;
        const std::vector<uint32_t> pixels = DrawnUnderShader(c.colour);
        EXPECT_TRUE(NearPixel(At(pixels, 10, 20), expected(c.colour, c.backTint, c.backDark))) << "back";
        EXPECT_TRUE(NearPixel(At(pixels, 24, 8), expected(c.colour, c.frontTint, c.frontDark))) << "front";
        EXPECT_TRUE(NearPixel(At(pixels, 27, 8), kSkeletonBackground)) << "beside both";
    }
}

} // namespace
