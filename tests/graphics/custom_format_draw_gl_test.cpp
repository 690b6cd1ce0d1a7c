#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/textures/texture_create.h"
#include "packbuilder/source.h"
#include "support/call_builtin.h"
#include "support/gl_package_fixture.h"

namespace {
namespace custom_format_draw {

RValue Num(double value) { return RValue_Number(value); }

// The elements a case's format is built of, in order.
enum Element { kPosition2d, kPosition3d, kColour, kTexcoord, kNormal };

const char* AddName(Element e) {
    switch (e) {
    case kPosition2d: return "vertex_format_add_position";
    case kPosition3d: return "vertex_format_add_position_3d";
    case kColour: return "vertex_format_add_colour";
    case kTexcoord: return "vertex_format_add_texcoord";
    default: return "vertex_format_add_normal";
    }
}

constexpr uint32_t kClear = Rgba(10, 20, 30);
constexpr uint32_t kLeftTexel = Rgba(220, 40, 60), kRightTexel = Rgba(30, 200, 90);
constexpr uint32_t kVertexColour = Rgba(160, 120, 255);

// A 4 x 4 back buffer in the device's 2-D view of pixels, with no shader set: a game's own vertex
// formats draw through the built-in programs. The texture is 2 x 2, its left column one colour and
// its right another; filtering is off.
class CustomFormatDraw : public GlPackageTest {
protected:
    void SetUp() override {
        GlPackageTest::SetUp();
        MakeDevice(4, 4, kStartShowOnce, false);
        ASSERT_TRUE(LoadPackageFile("tests/packages/vertex_buffers.kpk"));
        const uint32_t texels[4] = {kLeftTexel, kRightTexel, kLeftTexel, kRightTexel};
        m_texture = Texture_CreateFromData(2, 2, reinterpret_cast<const uint8_t*>(texels), 16);
        m_package->Consoles().Clear();
    }
    void TearDown() override {
        GR_FlushBatch();
        GlPackageTest::TearDown();
    }

    // A buffer of one quad over the whole 4 x 4 target in a format of the elements.
    double BuildQuad(const std::vector<Element>& elements) const {
        CallBuiltin("vertex_format_begin", {});
        for (Element e : elements) CallBuiltin(AddName(e), {});
        const double format = CallBuiltinReal("vertex_format_end", {});
        const double buffer = CallBuiltinReal("vertex_create_buffer", {});
        CallBuiltin("vertex_begin", {Num(buffer), Num(format)});
        const float corners[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
        for (int corner : {0, 1, 2, 0, 2, 3}) {
            const float x = corners[corner][0], y = corners[corner][1];
            for (Element e : elements) {
                switch (e) {
                case kPosition2d: CallBuiltin("vertex_position", {Num(buffer), Num(x), Num(y)}); break;
                case kPosition3d: CallBuiltin("vertex_position_3d", {Num(buffer), Num(x), Num(y), Num(0.5)}); break;
                case kColour:
                    CallBuiltin("vertex_colour", {Num(buffer), Num(kVertexColour & 0xFFFFFF), Num(1)});
                    break;
                case kTexcoord: CallBuiltin("vertex_texcoord", {Num(buffer), Num(x / 4), Num(y / 4)}); break;
                case kNormal: CallBuiltin("vertex_normal", {Num(buffer), Num(0), Num(0), Num(-1)}); break;
                }
            }
        }
        CallBuiltin("vertex_end", {Num(buffer)});
        return buffer;
    }

    int32_t m_texture = -1;
};

// The shader's product of two colours, in bytes.
uint32_t Times(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out |= static_cast<uint32_t>(((a >> (8 * c) & 0xFF) * (b >> (8 * c) & 0xFF) + 127) / 255) << (8 * c);
    return out;
}

void ExpectPixels(const std::vector<uint32_t>& pixels, uint32_t left, uint32_t right, const std::string& what) {
    ASSERT_EQ(pixels.size(), 16u) << what;
    for (int32_t i = 0; i < 16; ++i) {
        const uint32_t expected = i % 4 < 2 ? left : right;
        for (int c = 0; c < 4; ++c) {
            const int a = static_cast<int>((pixels[static_cast<size_t>(i)] >> (8 * c)) & 0xFF);
            const int e = static_cast<int>((expected >> (8 * c)) & 0xFF);
            EXPECT_LE(std::abs(a - e), 1) << what << " pixel " << i << " channel " << c;
        }
    }
}

// Formats of 2-D and 3-D positions with a colour, with texture coordinates and with normals draw
// their vertices, through the batch and frozen, onto the back buffer and onto a surface, and
// nothing says their format is unknown.
TEST_F(CustomFormatDraw, FormatsOfTheGameDrawThroughTheBuiltInPrograms) {
    const struct {
        const char* what;
        std::vector<Element> elements;
    } cases[] = {
        {"2-D position, colour", {kPosition2d, kColour}},
        {"3-D position, colour", {kPosition3d, kColour}},
        {"colour before position", {kColour, kPosition2d}},
        {"2-D position, colour, texture", {kPosition2d, kColour, kTexcoord}},
        {"texture, 3-D position, colour", {kTexcoord, kPosition3d, kColour}},
        {"3-D position, normal, colour, texture", {kPosition3d, kNormal, kColour, kTexcoord}},
    };
    const int32_t surface = Surface_Create(4, 4, -1);
    ASSERT_GE(surface, 0);
    for (const auto& c : cases) {
        bool textured = false;
        for (Element e : c.elements) textured = textured || e == kTexcoord;
        const uint32_t left = textured ? Times(kLeftTexel, kVertexColour) : kVertexColour;
        const uint32_t right = textured ? Times(kRightTexel, kVertexColour) : kVertexColour;
        const double buffer = BuildQuad(c.elements);
        for (bool frozen : {false, true}) {
            if (frozen) {
                ASSERT_EQ(CallBuiltinReal("vertex_freeze", {Num(buffer)}), 0) << c.what;
            }
            for (bool onSurface : {false, true}) {
                const std::string what =
                    std::string(c.what) + (frozen ? ", frozen" : "") + (onSurface ? ", on a surface" : "");
                GR_BeginFrame();
                if (onSurface) {
                    ASSERT_TRUE(Surface_SetTarget(0, surface)) << what;
                }
                GR_Clear(kClear, 1.0f, 0, kClearAll);
                const int32_t draws = VertexBatch_Figures().draws;
                EXPECT_EQ(CallBuiltinError("vertex_submit", {Num(buffer), Num(kPrimitiveTriangleList), Num(m_texture)}),
                          "")
                    << what;
                GR_FlushBatch();
                EXPECT_EQ(VertexBatch_Figures().draws - draws, 1) << what;
                if (onSurface) {
                    ASSERT_TRUE(Surface_ResetTarget()) << what;
                    ExpectPixels(Surface_GetPixels(surface, 0, 0, 4, 4), left, right, what);
                } else {
                    ExpectPixels(Pixels(GR_BackbufferTexture()), left, right, what);
                }
            }
        }
        CallBuiltin("vertex_delete_buffer", {Num(buffer)});
    }
    Surface_Free(surface, true);
    EXPECT_EQ(m_package->Consoles().Output().find("Invalid vertex format"), std::string::npos)
        << m_package->Consoles().Output();
}

// A format no built-in program reads (position, colour and normal, without a texture
// coordinate) is refused with the input layout's line
// and draws nothing; the draw is still counted.
TEST_F(CustomFormatDraw, AFormatNoProgramReadsDrawsNothing) {
    const double buffer = BuildQuad({kPosition3d, kColour, kNormal});
    GR_BeginFrame();
    GR_Clear(kClear, 1.0f, 0, kClearAll);
    const int32_t draws = VertexBatch_Figures().draws;
    EXPECT_EQ(CallBuiltinError("vertex_submit", {Num(buffer), Num(kPrimitiveTriangleList), Num(m_texture)}), "");
    GR_FlushBatch();
    EXPECT_EQ(VertexBatch_Figures().draws - draws, 1);
    ExpectPixels(Pixels(GR_BackbufferTexture()), kClear, kClear, "no texture coordinate");
    EXPECT_NE(m_package->Consoles().Output().find("Draw failed due to invalid input layout\n"), std::string::npos)
        << m_package->Consoles().Output();
    CallBuiltin("vertex_delete_buffer", {Num(buffer)});
}

} // namespace custom_format_draw
} // namespace
