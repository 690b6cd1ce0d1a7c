#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/effects/effect_instance.h"
#include "graphics/effects/effects_manager.h"
#include "graphics/shaders/shader_programs.h"
#include "graphics/shaders/shaders.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/view.h"
#include "objects/events/event_context.h"
#include "packbuilder/source.h"
#include "rooms/room.h"
#include "script/gc/root_stack.h"
#include "support/gl_package_fixture.h"
#include "support/pass_through_shader.h"
#include "system/window/app_surface.h"

namespace {

// The wrap and clamp mask filters run one shader; only their names and sampler states differ.
const std::string kMaskShaderBody = std::string("{\n") + kPassThroughVertex + R"(    pixel_block PixelGlobals 0
    pixel_uniform g_MaskDimensions float2
    pixel_sampler sampler__vt_BaseTexture 0
    pixel_sampler g_Mask 1
    pixel "#version 330 core"
    pixel "layout(std140) uniform PixelGlobals { vec2 g_MaskDimensions; };"
    pixel "uniform sampler2D vt_BaseTexture;"
    pixel "uniform sampler2D g_Mask;"
    pixel "in vec2 v_uv;"
    pixel "out vec4 target;"
    pixel "void main() { target = texture(g_Mask, v_uv * g_MaskDimensions) * texture(vt_BaseTexture, v_uv); }"
}
)";

// An invert filter: a textured quad's colour turned over, its alpha kept; in single-layer mode the
// result is premultiplied, as the pass blends it with factors one and inverse source alpha; and the wrap
// and clamp mask filters.
const std::string kFilterSource = std::string(R"(
shader _filter_invert_shader {
)") + kPassThroughVertex + R"(    pixel_block PixelGlobals 0
    pixel_uniform vt_pSurfaceDimensions float2
    pixel_uniform vt_pSurfaceTexelSize float2
    pixel_uniform vt_pPreMultiplyAlpha float
    pixel_uniform g_Amount float
    pixel_sampler sampler__vt_BaseTexture 0
    pixel "#version 330 core"
    pixel "layout(std140) uniform PixelGlobals { vec2 vt_pSurfaceDimensions; vec2 vt_pSurfaceTexelSize; float vt_pPreMultiplyAlpha; float g_Amount; };"
    pixel "uniform sampler2D vt_BaseTexture;"
    pixel "in vec2 v_uv;"
    pixel "out vec4 target;"
    pixel "void main() {"
    pixel "    vec4 c = texture(vt_BaseTexture, v_uv);"
    pixel "    vec3 turned = mix(c.rgb, vec3(1.0) - c.rgb, g_Amount);"
    pixel "    target = vec4(mix(turned, turned * c.a, vt_pPreMultiplyAlpha), c.a);"
    pixel "}"
}
)" + "shader _filter_wrapmask_shader " +
                                  kMaskShaderBody + "shader _filter_clampmask_shader " + kMaskShaderBody + R"(
effect _filter_wrapmask {
    text "{\"name\":\"_filter_wrapmask\",\"type\":\"filter\",\"parameters\":[{\"name\":\"g_Mask\","
    text "\"type\":\"sampler\",\"elements\":1,\"default\":\"spr_mask\",\"options\":\"repeat\"}]}"
}
effect _filter_clampmask {
    text "{\"name\":\"_filter_clampmask\",\"type\":\"filter\",\"parameters\":[{\"name\":\"g_Mask\","
    text "\"type\":\"sampler\",\"elements\":1,\"default\":\"spr_mask\"}]}"
}
tpag {
    entry mask0 page 0 source 0 0 2 1
}
textures {
    page raw 2 1 pixels ff0000ff 00ff00ff
}
sprite spr_mask {
    size 2 1
    frames mask0
}
effect _filter_invert {
    text "{\"name\":\"_filter_invert\",\"type\":\"filter\",\"parameters\":["
    text "{\"name\":\"g_Amount\",\"type\":\"float\",\"elements\":1,\"default\":1}]}"
}
)";

constexpr int32_t kFilterScreenSide = 16;
constexpr uint32_t kFilterPaper = Rgba(200, 100, 50);
constexpr uint32_t kFilterInk = Rgba(20, 40, 240);

constexpr uint32_t Inverted(uint32_t colour) { return (~colour & 0xFFFFFFu) | (colour & 0xFF000000u); }

// A 16 x 16 frame with its 2-D view, the invert filter's package loaded with the device in place.
class FilterPass : public GlPackageTest {
protected:
    void SetUp() override {
        GlPackageTest::SetUp();
        EffectsManager_ForgetDescriptions();
        Surfaces_Reset();
        MakeDevice(kFilterScreenSide, kFilterScreenSide, kStartShowOnce, false);
        ASSERT_TRUE(LoadPackageSource(kFilterSource));
        GR_SetView2D(0, 0, kFilterScreenSide, kFilterScreenSide, 0);
        GR_SetViewport(0, 0, kFilterScreenSide, kFilterScreenSide);
        GR_BeginFrame();
        m_instance = EffectsManager_CreateInstance("_filter_invert");
        ASSERT_NE(m_instance, nullptr);
        GC_PushRoot(m_instance);
        m_savedEvent = CurrentEvent;
        CurrentEvent.type = EVENT_DRAW;
        CurrentEvent.number = DRAW_NORMAL;
    }
    void TearDown() override {
        CurrentEvent = m_savedEvent;
        if (m_instance != nullptr) GC_PopRoots(1);
        GR_FlushBatch();
        GR_EndFrame(false);
        EffectsManager_Shutdown();
        Surfaces_Reset();
        AppSurface_Reset();
        GlPackageTest::TearDown();
    }

    FilterHost* Host() { return static_cast<FilterHost*>(m_instance->host); }
    void SetSingleLayer(bool single) {
        const double value = single ? 1.0 : 0.0;
        m_instance->SetParameter(kSingleLayerMember, EFFECT_PARAM_BOOL, 1, &value, nullptr);
    }
    void Hook(const char* name) {
        RValue layer = RValue_Number(1);
        Effect_CallMember(m_instance->host, name, 1, &layer);
    }
    // A surface of paper with ink over its left half.
    static int32_t Picture(int32_t width, int32_t height) {
        const int32_t s = Surface_Create(width, height, -1);
        Surface_SetTarget(0, s);
        GR_Clear(kFilterPaper, 1.0f, 0, kClearAll);
        DrawRect(0, 0, static_cast<float>(width / 2), static_cast<float>(height), kFilterInk);
        GR_FlushBatch();
        Surface_ResetTarget();
        return s;
    }
    static uint32_t At(int32_t s, int32_t x, int32_t y) { return Surface_GetPixels(s, x, y, 1, 1).at(0); }
    // A float of the filter program's copy of its uniforms.
    static float Uniform(const char* name, int32_t item) {
        const CShader* shader = Shader_Get(Shader_FindByName("_filter_invert_shader"));
        ShaderProgram* program = Shader_GetProgram(shader);
        const ShaderUniform& u = program->uniforms[Shader_GetUniformIndex(shader, name)];
        float value;
        std::memcpy(&value, program->buffers[u.buffer].copy.data() + u.offset + 4 * item, sizeof value);
        return value;
    }

    EffectInstance* m_instance = nullptr;
    EventContext m_savedEvent;
};

// Full-target mode: what the target holds is replaced by its filtered image, and the shader is told
// the target's size.
TEST_F(FilterPass, FullTargetReplacesTheTarget) {
    const int32_t target = Picture(800, 600);
    Surface_SetTarget(0, target);
    Hook("layer_begin");
    Hook("layer_end");
    EXPECT_EQ(Surface_GetTarget(), target);
    Surface_ResetTarget();
    EXPECT_EQ(At(target, 10, 10), Inverted(kFilterInk));
    EXPECT_EQ(At(target, 799, 599), Inverted(kFilterPaper));
    EXPECT_EQ(At(target, 400, 0), Inverted(kFilterPaper));
    EXPECT_EQ(Uniform("vt_pSurfaceDimensions", 0), 800.0f);
    EXPECT_EQ(Uniform("vt_pSurfaceDimensions", 1), 600.0f);
    EXPECT_EQ(Uniform("vt_pSurfaceTexelSize", 0), 1.0f / 800.0f);
    EXPECT_EQ(Uniform("vt_pSurfaceTexelSize", 1), 1.0f / 600.0f);
    EXPECT_EQ(Uniform("vt_pPreMultiplyAlpha", 0), 0.0f);
    EXPECT_EQ(Effects_Manager().pool.size(), 1u);
    EXPECT_FALSE(Effects_Manager().pool[0].inUse);
}

// Single-layer mode: the layer is drawn into a transparent pooled surface and lands on the target
// only through the filter; where the layer drew nothing, the target keeps its pixels.
TEST_F(FilterPass, SingleLayerLandsThroughTheFilter) {
    const int32_t target = Picture(8, 8);
    SetSingleLayer(true);
    Surface_SetTarget(0, target);
    Hook("layer_begin");
    ASSERT_GE(Host()->layerSurface, 0);
    EXPECT_EQ(Surface_GetTarget(), Host()->layerSurface);
    DrawRect(0, 0, 8, 2, kFilterInk); // the layer: a band over the top
    GR_FlushBatch();
    Hook("layer_end");
    EXPECT_EQ(Host()->layerSurface, -1);
    EXPECT_EQ(Surface_GetTarget(), target);
    Surface_ResetTarget();
    EXPECT_EQ(At(target, 6, 0), Inverted(kFilterInk));
    EXPECT_EQ(At(target, 6, 1), Inverted(kFilterInk));
    EXPECT_EQ(At(target, 6, 5), kFilterPaper);
    EXPECT_EQ(At(target, 0, 7), kFilterInk);
    EXPECT_EQ(Uniform("vt_pPreMultiplyAlpha", 0), 1.0f);
}

// While the layer draws into its surface, the default blend gathers coverage in the alpha; any
// other blend is left as the game set it.
TEST_F(FilterPass, LayerSurfaceAlphaBlend) {
    const struct {
        uint32_t source, dest;
        uint32_t separate, sourceAlpha, destAlpha;
    } cases[] = {
        {5, 6, 1, 8, 2},
        {2, 6, 0, GPUState_GetRenderState(RS_SRCBLENDALPHA), GPUState_GetRenderState(RS_DESTBLENDALPHA)},
    };
    const int32_t target = Picture(4, 4);
    SetSingleLayer(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        GPUState_SetRenderState(RS_SRCBLEND, c.source);
        GPUState_SetRenderState(RS_DESTBLEND, c.dest);
        GPUState_SetRenderState(RS_SEPALPHAENABLE, 0);
        Surface_SetTarget(0, target);
        Hook("layer_begin");
        EXPECT_EQ(GPUState_GetRenderState(RS_SEPALPHAENABLE), c.separate);
        EXPECT_EQ(GPUState_GetRenderState(RS_SRCBLENDALPHA), c.sourceAlpha);
        EXPECT_EQ(GPUState_GetRenderState(RS_DESTBLENDALPHA), c.destAlpha);
        Hook("layer_end");
        EXPECT_EQ(GPUState_GetRenderState(RS_SEPALPHAENABLE), 0u) << "the pass put the state back";
        Surface_ResetTarget();
    }
}

// Outside the Draw event the hooks do nothing.
TEST_F(FilterPass, HooksOutsideTheDrawEventDoNothing) {
    const int32_t target = Picture(4, 4);
    SetSingleLayer(true);
    const int32_t types[] = {EVENT_STEP, EVENT_DRAW};
    const int32_t numbers[] = {DRAW_NORMAL, 64};
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CurrentEvent.type = types[i];
        CurrentEvent.number = numbers[i];
        Surface_SetTarget(0, target);
        Hook("layer_begin");
        EXPECT_EQ(Host()->layerSurface, -1);
        EXPECT_EQ(Surface_GetTarget(), target);
        Hook("layer_end");
        Surface_ResetTarget();
        EXPECT_EQ(At(target, 0, 0), kFilterInk);
    }
    EXPECT_TRUE(Effects_Manager().pool.empty());
}

// A sampler parameter binds its sprite's first frame to the parameter's slot, with its size in the
// "Dimensions" uniform; its "repeat" option wraps the texture where the plain one clamps (the mask,
// red then green, is read at twice its size across the target).
TEST_F(FilterPass, SamplerParameterBindsItsSprite) {
    constexpr uint32_t red = Rgba(255, 0, 0), green = Rgba(0, 255, 0);
    const struct {
        const char* filter;
        std::vector<uint32_t> row;
    } cases[] = {
        {"_filter_wrapmask", {red, green, red, green}},
        {"_filter_clampmask", {red, green, green, green}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        EffectInstance* instance = EffectsManager_CreateInstance(c.filter);
        ASSERT_NE(instance, nullptr);
        GCRootScope root(instance);
        const int32_t target = Surface_Create(4, 4, -1);
        Surface_SetTarget(0, target);
        GR_Clear(Rgba(255, 255, 255), 1.0f, 0, kClearAll);
        RValue layer = RValue_Number(1);
        Effect_CallMember(instance->host, "layer_end", 1, &layer);
        Surface_ResetTarget();
        EXPECT_EQ(Surface_GetPixels(target, 0, 0, 4, 1), c.row);
        Surface_Free(target, true);
    }
}

// The pool: a filter of one size in consecutive frames reuses one surface; one released during a
// frame's drawing and not used again goes at the third trim after its release.
TEST_F(FilterPass, PoolReusesAndTrims) {
    CRoom room;
    const int32_t target = Picture(8, 8);
    Surface_SetTarget(0, target);
    Hook("layer_end");
    ASSERT_EQ(Effects_Manager().pool.size(), 1u);
    const int32_t pooled = Effects_Manager().pool[0].surface;
    Effects_Step(&room);
    Hook("layer_end");
    ASSERT_EQ(Effects_Manager().pool.size(), 1u);
    EXPECT_EQ(Effects_Manager().pool[0].surface, pooled);
    Surface_ResetTarget();
    for (int32_t trim = 1; trim <= 3; ++trim) {
        SCOPED_TRACE(trim);
        Effects_Step(&room);
        EXPECT_EQ(Surface_Exists(pooled), trim < 3);
        EXPECT_EQ(Effects_Manager().pool.size(), trim < 3 ? 1u : 0u);
    }
}

} // namespace
