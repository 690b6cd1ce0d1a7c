/*
 * Puts its own create, map and draw functions into a copy of the null device's table, so that the
 * vertex batch writes into heap blocks and each draw is copied out of them. These functions take
 * no context argument, so they reach their buffers and draws through g_capture, which has to be
 * set before the device starts and stay until it has finished. Take flushes the batch first, so
 * that quads still pending become draws before the list is handed over.
 */
#include "vertex_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "graphics/device/graphics_device.h"
#include "system/window/main_window.h"

namespace {

// The buffers the batch maps, each a block of bytes, and the draws made from them.
struct CaptureState {
    // Held by pointer, as the address of each block is its GpuBuffer handle and must not move when
    // this list grows.
    std::vector<std::unique_ptr<std::vector<uint8_t>>> buffers;
    std::vector<VertexCapture::Draw> draws;
};

CaptureState* g_capture = nullptr;

std::vector<uint8_t>& BlockOf(GpuBuffer* buffer) { return *reinterpret_cast<std::vector<uint8_t>*>(buffer); }

GpuBuffer* CaptureCreateBuffer(uint32_t bytes) {
    g_capture->buffers.push_back(std::make_unique<std::vector<uint8_t>>(bytes));
    return reinterpret_cast<GpuBuffer*>(g_capture->buffers.back().get());
}

void* CaptureMapBuffer(GpuBuffer* buffer, uint32_t offset, uint32_t bytes, bool) {
    std::vector<uint8_t>& block = BlockOf(buffer);
    if (block.size() < static_cast<size_t>(offset) + bytes) block.resize(static_cast<size_t>(offset) + bytes);
    return block.data() + offset;
}

void CaptureDraw(GpuTopology topology, GpuProgram, int32_t format, GpuBuffer* buffer, uint32_t offset, int32_t count) {
    VertexCapture::Draw draw{topology, format, {}};
    if (format == static_cast<int32_t>(kVertexFormatTextured)) {
        std::vector<TexturedVertex> given(static_cast<size_t>(count));
        std::memcpy(given.data(), BlockOf(buffer).data() + offset, static_cast<size_t>(count) * sizeof(TexturedVertex));
        if (GpuTopology_IsQuads(topology)) {
            const uint8_t* corners = GpuQuadCorners(topology);
            // Six corner indices pick from each four vertices, so 8 given become 12 kept; fewer
            // than four left at the end are passed over.
            for (size_t quad = 0; quad + 4 <= given.size(); quad += 4)
                for (int corner = 0; corner < 6; ++corner) draw.vertices.push_back(given[quad + corners[corner]]);
        } else {
            draw.vertices = std::move(given);
        }
    }
    // A draw of another format is kept too, with no vertices, so that tests can still count it.
    g_capture->draws.push_back(std::move(draw));
}

} // namespace

VertexCapture::VertexCapture(int32_t width, int32_t height) {
    EXPECT_EQ(g_capture, nullptr) << "one capture at a time";
    g_capture = new CaptureState;
    m_window = NullWindowLayer;
    WindowLayer_Install(&m_window);
    WindowState_Reset();
    EXPECT_TRUE(Window_Create(width, height));
    m_device = NullGraphicsDeviceLayer;
    m_device.name = "capture";
    m_device.createBuffer = CaptureCreateBuffer;
    m_device.mapBuffer = CaptureMapBuffer;
    m_device.draw = CaptureDraw;
    GraphicsDeviceLayer_Install(&m_device);
    EXPECT_TRUE(GR_D3D_Init(width, height, 0));
    // Forgets whatever the device's start drew, so that the test's first Take holds its own draws.
    Take();
}

VertexCapture::~VertexCapture() {
    // The device finishes while its table and g_capture are still in place, as it may yet flush or
    // draw through them.
    GR_D3D_Finish();
    GraphicsDeviceLayer_Install(nullptr);
    Window_Destroy();
    WindowLayer_Install(nullptr);
    WindowState_Reset();
    delete g_capture;
    g_capture = nullptr;
}

std::vector<VertexCapture::Draw> VertexCapture::Take() {
    GR_FlushBatch();
    std::vector<Draw> draws = std::move(g_capture->draws);
    g_capture->draws.clear();
    return draws;
}

std::vector<TexturedVertex> VertexCapture::TakeVertices() {
    std::vector<TexturedVertex> all;
    for (const Draw& draw : Take()) all.insert(all.end(), draw.vertices.begin(), draw.vertices.end());
    return all;
}
