/*
 * Moves pixels between memory, textures and the back buffer. Each operation starts by flushing the
 * vertex batch, so that drawing already queued happens before pixels are changed or read. Writing
 * clips to the texture and uploads, reading goes through a block the caller must free, and copying
 * draws a textured quad under a temporary view.
 */
#include "graphics/textures/texture_pixels.h"

#include <algorithm>

#include "assets/textures/device_texture.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/view.h"
#include "platform/gpu/graphics_device_layer.h"

void GR_Texture_WritePixels(const uint32_t* pixels, CDeviceTexture* texture, int32_t x, int32_t y, int32_t w,
                            int32_t h) {
    GR_FlushBatch();
    if (pixels == nullptr || texture == nullptr || w <= 0 || h <= 0) return;
    // Edges are summed in 64 bits so that a large x plus w cannot overflow. With x -4, w 16 and a
    // texture 64 wide, left is 0, right 12 and the clipped width 12.
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + w, texture->width);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + h, texture->height);
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    const int64_t clippedWidth = right - left, clippedHeight = bottom - top;
    if (clippedWidth <= 0 || clippedHeight <= 0) return;
    // Preparing comes before `objects` is read; if there are still none, the write is dropped.
    GR_Texture_Prepare(texture, true, -1);
    if (texture->objects == nullptr) return;
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    // Equal sizes mean no edge was cut, so x and y are usable as they are and one upload does.
    if (clippedWidth == w && clippedHeight == h) {
        layer->uploadTexture(texture->objects->gpu, 0, x, y, w, h, pixels);
        return;
    }
    for (int64_t row = 0; row < clippedHeight; ++row) {
        // Clipped rows are not contiguous in the source, so each is uploaded alone. At x -4, y -2
        // and w 16, the first row starts 2 x 16 + 4 = 36 words in.
        const uint32_t* from = pixels + (row + top - y) * static_cast<int64_t>(w) + (left - x);
        layer->uploadTexture(texture->objects->gpu, 0, left, static_cast<int32_t>(top + row),
                             static_cast<int32_t>(clippedWidth), 1, from);
    }
}

// The two unnamed sizes are ignored.
uint32_t* GR_GrabScreen(int32_t, int32_t, int32_t x, int32_t y, int32_t w, int32_t h) {
    GR_FlushBatch();
    return GR_Texture_ReadPixels(GR_BackbufferTexture(), x, y, w, h);
}

uint32_t GR_GetPixel(int32_t x, int32_t y) {
    uint32_t* block = GR_GrabScreen(1, 1, x, y, 1, 1);
    // A failed read gives 0, the same as a pixel whose word is 0.
    if (block == nullptr) return 0;
    const uint32_t pixel = block[0];
    MemoryManager_Free(block);
    return pixel;
}

void GR_Texture_CopyRegion(CDeviceTexture* destination, int32_t x, int32_t y, CDeviceTexture* source, int32_t sx,
                           int32_t sy, int32_t w, int32_t h) {
    GR_FlushBatch();
    if (destination == nullptr || source == nullptr || source->width <= 0 || source->height <= 0) return;
    Matrix44 saved[3];
    for (int32_t slot = 0; slot < 3; ++slot) GR_GetMatrix(slot, &saved[slot]);
    // The destination only supplies the size of the view, one unit a pixel. Nothing here makes it
    // the render target, so the caller must have done that.
    GR_SetOrthoView(0.0f, 0.0f, static_cast<float>(destination->width), static_cast<float>(destination->height), 0.0f);
    const float u0 = static_cast<float>(sx) / static_cast<float>(source->width);
    const float v0 = static_cast<float>(sy) / static_cast<float>(source->height);
    const float u1 = static_cast<float>(sx + w) / static_cast<float>(source->width);
    const float v1 = static_cast<float>(sy + h) / static_cast<float>(source->height);
    const float left = static_cast<float>(x), top = static_cast<float>(y);
    const float right = static_cast<float>(x + w), bottom = static_cast<float>(y + h);
    const float z = GR_GetDrawDepth();
    auto* v = static_cast<TexturedVertex*>(GR_AllocVerts(kPrimitiveTriangleList, source, kVertexFormatTextured, 6));
    v[0] = {u0, v0, 0xFFFFFFFFu, left, top, z};
    v[1] = {u1, v0, 0xFFFFFFFFu, right, top, z};
    v[2] = {u1, v1, 0xFFFFFFFFu, right, bottom, z};
    v[3] = {u1, v1, 0xFFFFFFFFu, right, bottom, z};
    v[4] = {u0, v1, 0xFFFFFFFFu, left, bottom, z};
    v[5] = {u0, v0, 0xFFFFFFFFu, left, top, z};
    // The quad must be drawn while the temporary view is still set; restoring the matrices first
    // would misplace it.
    GR_FlushBatch();
    GR_SetMatrix(kMatrixView, &saved[kMatrixView]);
    GR_SetMatrix(kMatrixProjection, &saved[kMatrixProjection]);
    GR_SetMatrix(kMatrixWorld, &saved[kMatrixWorld]);
    int32_t viewport[4];
    GR_GetDeviceViewport(viewport);
    GR_D3D_SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
