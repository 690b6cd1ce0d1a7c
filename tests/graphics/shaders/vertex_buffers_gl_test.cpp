#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "data/buffer/buffer_table.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/vertex_buffers.h"
#include "graphics/textures/texture_create.h"
#include "packbuilder/source.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/gl_package_fixture.h"

namespace {
namespace frozen_vertex_buffers {

constexpr uint32_t kLeft = Rgba(200, 40, 90);
constexpr uint32_t kRight = Rgba(30, 220, 160);

RValue Num(double value) { return RValue_Number(value); }

// A 4 x 4 target in clip space, the shader package loaded, its tinting shader selected with a tint
// of 1 and no overlay, so that a pixel is the vertex colour times the white base texture; a buffer
// of two quads in a format of position, colour and texture coordinate, the left half of the
// target in one colour, the right in another.
class FrozenBuffers : public GlPackageTest {
protected:
    void SetUp() override {
        GlPackageTest::SetUp();
        MakeDevice(4, 4, kStartShowOnce);
        ASSERT_TRUE(LoadPackageFile("tests/packages/shaders.kpk"));
        const std::vector<uint32_t> white(4, Rgba(255, 255, 255));
        m_white = Texture_CreateFromData(2, 2, reinterpret_cast<const uint8_t*>(white.data()), 16);
        CallBuiltin("shader_set", {Num(0)});
        const double tint = Uniform("u_Tint");
        CallBuiltin("shader_set_uniform_f", {Num(tint), Num(1), Num(1), Num(1), Num(1)});
        CallBuiltin("shader_set_uniform_f", {Num(Uniform("u_OverlayWeight")), Num(0)});

        CallBuiltin("vertex_format_begin", {});
        CallBuiltin("vertex_format_add_position_3d", {});
        CallBuiltin("vertex_format_add_colour", {});
        CallBuiltin("vertex_format_add_texcoord", {});
        m_format = CallBuiltinReal("vertex_format_end", {});
        m_buffer = CallBuiltinReal("vertex_create_buffer", {});
        CallBuiltin("vertex_begin", {Num(m_buffer), Num(m_format)});
        Quad(-1, 0, kLeft);
        Quad(0, 1, kRight);
        CallBuiltin("vertex_end", {Num(m_buffer)});
        Clear();
    }
    void TearDown() override {
        GR_FlushBatch();
        GlPackageTest::TearDown();
    }

    static double Uniform(const char* name) {
        RValue text{};
        RValue_InitString(&text, name);
        const double index = CallBuiltinReal("shader_get_uniform", {Num(0), text});
        RValue_Free(&text);
        return index;
    }

    void Quad(float x0, float x1, uint32_t colour) const {
        const float corners[4][2] = {{x0, 1}, {x1, 1}, {x1, -1}, {x0, -1}};
        for (int corner : {0, 1, 2, 0, 2, 3}) {
            CallBuiltin("vertex_position_3d", {Num(m_buffer), Num(corners[corner][0]), Num(corners[corner][1]), Num(0)});
            CallBuiltin("vertex_colour", {Num(m_buffer), Num(colour & 0xFFFFFF), Num(1)});
            CallBuiltin("vertex_texcoord", {Num(m_buffer), Num(0.5), Num(0.5)});
        }
    }

    static void Clear() {
        GR_BeginFrame();
        GR_Clear(Rgba(0, 0, 0), 1.0f, 0, kClearAll);
    }

    // The left and right halves as drawn, each within a step of its colour.
    void ExpectHalves(const std::string& when) {
        GR_FlushBatch();
        const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
        ASSERT_EQ(pixels.size(), 16u);
        for (int32_t i = 0; i < 16; ++i) {
            const uint32_t expected = i % 4 < 2 ? kLeft : kRight;
            for (int c = 0; c < 4; ++c) {
                const int a = static_cast<int>((pixels[static_cast<size_t>(i)] >> (8 * c)) & 0xFF);
                const int e = static_cast<int>((expected >> (8 * c)) & 0xFF);
                EXPECT_LE(std::abs(a - e), 1) << when << " pixel " << i << " channel " << c;
            }
        }
    }

    double Submit(int32_t primitive) const {
        const int32_t draws = VertexBatch_Figures().draws;
        EXPECT_EQ(CallBuiltinError("vertex_submit", {Num(m_buffer), Num(primitive), Num(m_white)}), "");
        GR_FlushBatch();
        return VertexBatch_Figures().draws - draws;
    }

    int32_t m_white = -1;
    double m_format = -1;
    double m_buffer = -1;
};

// The same vertices draw the same pixels through the batch, from the frozen copy, and from a copy
// made again after the device let the first one go (the buffer kept its bytes).
TEST_F(FrozenBuffers, FrozenAndUnfrozenDrawTheSamePixels) {
    EXPECT_EQ(Submit(4), 1);
    ExpectHalves("through the batch");
    Clear();
    ASSERT_EQ(CallBuiltinReal("vertex_freeze", {Num(m_buffer)}), 0);
    EXPECT_EQ(Submit(4), 1);
    ExpectHalves("frozen");
    Clear();
    VertexBuffer_ReleaseDeviceCopies();
    ASSERT_EQ(VertexBuffer_Get(static_cast<int32_t>(m_buffer))->device, nullptr);
    EXPECT_EQ(Submit(4), 1);
    EXPECT_NE(VertexBuffer_Get(static_cast<int32_t>(m_buffer))->device, nullptr);
    ExpectHalves("frozen again");
    // Release mode's submit has the bytes a fan needs, which the frozen copy cannot draw.
    Clear();
    CallBuiltin("vtl_release_mode", {Num(1)});
    EXPECT_EQ(Submit(6), 1);
    CallBuiltin("vtl_release_mode", {Num(0)});
    GR_FlushBatch();
    const std::vector<uint32_t> fan = Pixels(GR_BackbufferTexture());
    EXPECT_NE(std::count(fan.begin(), fan.end(), Rgba(0, 0, 0)), static_cast<std::ptrdiff_t>(fan.size()));
}

// A frozen buffer is drawn, never written: each built-in that writes or reads its bytes refuses it.
TEST_F(FrozenBuffers, AFrozenBufferIsRefusedWhereItWouldBeWritten) {
    ASSERT_EQ(CallBuiltinReal("vertex_freeze", {Num(m_buffer)}), 0);
    const int32_t destination = Buffer_Create(16, 1, 1);
    const struct {
        const char* name;
        std::vector<double> arguments;
        const char* error;
    } cases[] = {
        {"vertex_submit", {m_buffer, 6, -1}, "vertex_submit: Primitive type error."},
        {"vertex_begin", {m_buffer, m_format}, "Illegal vertex buffer specified"},
        {"vertex_end", {m_buffer}, "Illegal vertex buffer specified."},
        {"vertex_freeze", {m_buffer}, "vertex_freeze: Illegal vertex buffer specified."},
        {"vertex_position_3d", {m_buffer, 0, 0, 0}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"buffer_create_from_vertex_buffer", {m_buffer, 1, 1},
         "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
        {"buffer_copy_from_vertex_buffer", {m_buffer, 0, 1, static_cast<double>(destination), 0},
         "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."},
    };
    for (const auto& c : cases) {
        std::vector<RValue> arguments;
        for (double a : c.arguments) arguments.push_back(Num(a));
        EXPECT_EQ(CallBuiltinError(c.name, arguments), c.error) << c.name;
    }
    EXPECT_EQ(CallBuiltinReal("vertex_get_number", {Num(m_buffer)}), 12);
    EXPECT_EQ(Submit(5), 1) << "every other primitive draws";
}

// A buffer with no vertices makes no device copy: its freeze answers -1 and it stays writable.
TEST_F(FrozenBuffers, AnEmptyBufferIsNotFrozen) {
    const double empty = CallBuiltinReal("vertex_create_buffer", {});
    CallBuiltin("vertex_begin", {Num(empty), Num(m_format)});
    CallBuiltin("vertex_end", {Num(empty)});
    EXPECT_EQ(CallBuiltinReal("vertex_freeze", {Num(empty)}), -1);
    EXPECT_EQ(VertexBuffer_Get(static_cast<int32_t>(empty))->device, nullptr);
    EXPECT_EQ(CallBuiltinError("vertex_begin", {Num(empty), Num(m_format)}), "");
}

} // namespace frozen_vertex_buffers
} // namespace
