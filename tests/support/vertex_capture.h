#pragma once

#include <cstdint>
#include <vector>

#include "graphics/device/vertex_batch.h"
#include "platform/gpu/graphics_device_layer.h"
#include "platform/window/window_layer.h"

// A graphics device that draws nothing and keeps what it is given: each draw's vertices of the
// 24-byte format as the device draws them (a quad's four as its two triangles' six). It stands in a window of the null window layer, so
// a test sees what the quad emitters wrote without a GL driver. One lives at a time, from its
// making to its end (the device finished, the layers put back).
class VertexCapture {
public:
    struct Draw {
        GpuTopology topology;
        int32_t format;
        std::vector<TexturedVertex> vertices;
    };

    VertexCapture(int32_t width, int32_t height);
    ~VertexCapture();
    VertexCapture(const VertexCapture&) = delete;
    VertexCapture& operator=(const VertexCapture&) = delete;

    // The batch flushed; the draws since the last call, forgotten here.
    std::vector<Draw> Take();
    // The same with every draw's vertices in one list.
    std::vector<TexturedVertex> TakeVertices();

private:
    GraphicsDeviceLayer m_device{};
    WindowLayer m_window{};
};
