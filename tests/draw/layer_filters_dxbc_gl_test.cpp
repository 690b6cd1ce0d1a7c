#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "draw/room_draw/layer_draw.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/effects/effects_manager.h"
#include "graphics/shaders/shaders.h"
#include "packbuilder/source.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/room_table.h"
#include "support/gl_package_fixture.h"
#include "system/window/app_surface.h"

namespace {

// The invert filter of tests/packages/filters.kpk without its check of the target's size, in GLSL
// (the package's own shader, its pixel stage's check taken out) and as Direct3D programs
// (tests/packages/dxbc/): the same arithmetic in both.
const std::pair<const char*, const char*> kGlslEdits[] = {
    {"    pixel \"    bool sized = vt_pSurfaceDimensions == vec2(800.0, 600.0)\"\n", ""},
    {"    pixel \"        && abs(vt_pSurfaceTexelSize.x * 800.0 - 1.0) < 0.001 && abs(vt_pSurfaceTexelSize.y * 600.0 - "
     "1.0) < 0.001;\"\n",
     ""},
    {"sized ? vec3(1.0) - c.rgb : vec3(0.0)", "vec3(1.0) - c.rgb"},
    {"mix(turned, turned * c.a, vt_pPreMultiplyAlpha)", "turned + (turned * c.a - turned) * vt_pPreMultiplyAlpha"},
};
const char* const kDxbcFilter = R"(shader _filter_invert_shader {
    type 4
    input POSITION 0
    input TEXCOORD 0
    input COLOR 0
    vertex_block VertexGlobals 0
    vertex_uniform _vt_Matrices float4x4 5
    vertex_dxbc "dxbc/sprite_vs.asm"
    pixel_block PixelGlobals 0
    pixel_uniform vt_pSurfaceDimensions float2
    pixel_uniform vt_pSurfaceTexelSize float2
    pixel_uniform vt_pPreMultiplyAlpha float
    pixel_sampler sampler__vt_BaseTexture 0
    pixel_dxbc "dxbc/invert_ps.asm"
}
)";

// tests/packages/filters.kpk with its filter's shader swapped, loaded with the device in place, its
// room drawn into an 800 x 600 surface as the Draw pass draws it; the top-left 16 x 16 (the ink,
// with its half-covered and empty texels, and paper) and a patch of paper read back.
class LayerFilterLanguages : public GlPackageTest {
protected:
    void SetUp() override {
        GlPackageTest::SetUp();
        MakeDevice(8, 8, kStartShowOnce, false);
    }

    // `shader`: the block that takes the place of the package's shader, or null for the package's
    // own with the GLSL edits.
    std::vector<uint32_t> Draw(const char* shader) {
        EffectsManager_ForgetDescriptions();
        Surfaces_Reset();
        const std::string path = SourcePath("tests/packages/filters.kpk");
        std::ifstream file(path);
        std::stringstream read;
        read << file.rdbuf();
        std::string source = read.str();
        if (shader != nullptr) {
            const size_t begin = source.find("shader _filter_invert_shader {");
            const size_t end = source.find("\n}\n", begin);
            EXPECT_NE(begin, std::string::npos);
            source.replace(begin, end + 3 - begin, shader);
        }
        for (const auto& [from, to] : kGlslEdits) {
            if (shader != nullptr) break;
            const size_t at = source.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) source.replace(at, std::strlen(from), to);
        }
        EXPECT_TRUE(LoadPackage(packbuilder::BuildFromSource(source, path)));
        EXPECT_TRUE(Shader_Get(0) != nullptr && Shader_Get(0)->error.empty()) << Shader_Get(0)->error;
        GR_BeginFrame();
        CRoom* saved = Room_Current();
        Room_SetCurrent(Room_Find(0));
        EffectsManager_Init();
        const int32_t target = Surface_Create(800, 600, -1);
        Surface_SetTarget(0, target);
        const float cull[4] = {0, 0, 800, 600};
        Room_DrawLayers(cull);
        Surface_ResetTarget();
        std::vector<uint32_t> pixels = Surface_GetPixels(target, 0, 0, 16, 16);
        const std::vector<uint32_t> paper = Surface_GetPixels(target, 700, 500, 4, 4);
        pixels.insert(pixels.end(), paper.begin(), paper.end());
        Room_SetCurrent(saved);
        GR_FlushBatch();
        GR_EndFrame(false);
        EffectsManager_Shutdown();
        Surfaces_Reset();
        AppSurface_Reset();
        m_package.reset();
        return pixels;
    }
};

// The layer filter whose effect shader is Direct3D draws what the same filter in GLSL draws, pixel
// for pixel, in both modes (the ink's own layer and the whole target).
TEST_F(LayerFilterLanguages, ADirect3DFilterDrawsAsTheGlslOne) {
    const std::vector<uint32_t> glsl = Draw(nullptr);
    const std::vector<uint32_t> dxbc = Draw(kDxbcFilter);
    ASSERT_EQ(glsl.size(), 16u * 16u + 16u);
    EXPECT_EQ(dxbc, glsl);
    // Not a black or empty picture: the paper went through the filter once, turned over.
    EXPECT_EQ(glsl.back(), Rgba(55, 155, 205));
}

} // namespace
