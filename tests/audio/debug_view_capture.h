#pragma once

#include <memory>
#include <vector>

#include "assets/textures/embedded_textures.h"
#include "draw/debug_draw.h"
#include "graphics/device/vertex_batch.h"
#include "support/vertex_capture.h"

// The debug font made ready over a null device of 800 x 600 that keeps what the audio debug views
// draw; made after the test's audio layer and ended before it.
class DebugViewCapture {
public:
    DebugViewCapture() {
        EmbeddedTextures_InitProgram();
        m_capture = std::make_unique<VertexCapture>(800, 600);
        DebugDraw_Reset();
        DebugDraw_Init();
        m_capture->Take();
    }
    ~DebugViewCapture() {
        m_capture.reset();
        DebugDraw_Reset();
    }
    DebugViewCapture(const DebugViewCapture&) = delete;
    DebugViewCapture& operator=(const DebugViewCapture&) = delete;

    // The vertices drawn since the last call.
    std::vector<TexturedVertex> TakeVertices() { return m_capture->TakeVertices(); }

private:
    std::unique_ptr<VertexCapture> m_capture;
};
