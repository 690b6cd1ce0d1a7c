/*
 * Turns a rectangle and an angle into view and projection matrices, and keeps the rectangle that
 * sprites are culled against. Apart from the draw depth, the results live in the one GraphicsView
 * of the graphics state. The culling rectangle is stored in view space; an invalidation only
 * raises a flag, and the next request for the sprite bounds converts it through the world matrix.
 * A new render size flows on into the viewport and a fresh 2-D view.
 */
#include "graphics/state/view.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/matrix.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "objects/instances/draw_depth.h"
#include "platform/gpu/graphics_device_layer.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

GraphicsView& View() { return GraphicsState_Get().view; }

// Writes cullRect only and leaves cullStale alone, so cullWorld keeps its old bounds until
// something raises the flag.
void ComputeCullRect(float x, float y, float w, float h, float angle) {
    float* rect = View().cullRect;
    if (std::fabs(angle) < 0.001f) {
        rect[0] = x - 0.999f;
        rect[1] = y - 0.999f;
        rect[2] = x + w + 0.999f;
        rect[3] = y + h + 0.999f;
        return;
    }
    // The absolute values keep both extents positive in every quadrant. A 100 by 50 rectangle at
    // the origin turned by 90 degrees gets extents 50 and 100 about the same centre, so the bounds
    // are 25, -25, 75, 75.
    const float c = std::fabs(std::cos(angle * kDegreesToRadians));
    const float s = std::fabs(std::sin(angle * kDegreesToRadians));
    const float turnedWidth = c * w + s * h;
    const float turnedHeight = s * w + c * h;
    rect[0] = (w - turnedWidth) / 2 + x;
    rect[1] = (h - turnedHeight) / 2 + y;
    rect[2] = (turnedWidth + w) / 2 + x;
    rect[3] = (turnedHeight + h) / 2 + y;
}

// Also records the projection kind and depth range in the shared view, so a caller must go on to
// install the matrices. With the eye at z = -16000 and the planes at 1 and 32000, z from -15999 to
// 16000 is visible.
void Build2D(float x, float y, float w, float h, float angle, Matrix44* view, Matrix44* projection) {
    const Vector3 eye = {x + w / 2, y + h / 2, -16000.0f};
    const Vector3 at = {x + w / 2, y + h / 2, 0.0f};
    const Vector3 up = {std::sin(-angle * kDegreesToRadians), std::cos(-angle * kDegreesToRadians), 0.0f};
    Matrix_LookAt(view, &eye, &at, &up);
    GraphicsView& v = View();
    v.orthographic = true;
    v.zNear = 1.0f;
    v.zFar = 32000.0f;
    Matrix_Ortho(projection, w, -h * static_cast<float>(v.yFlip), 1.0f, 32000.0f);
}

void SetArea(float x, float y, float w, float h, float angle) {
    float* area = View().view2D;
    area[0] = x;
    area[1] = y;
    area[2] = w;
    area[3] = h;
    area[4] = angle;
}

} // namespace

// Leaves spriteCullBypass as it was: a bypass raised by GR_SetOrthoView outlasts this call.
void GR_SetView2D(float x, float y, float w, float h, float angle) {
    SetArea(x, y, w, h, angle);
    ComputeCullRect(x, y, w, h, angle);
    Matrix44 view, projection;
    Build2D(x, y, w, h, angle, &view, &projection);
    GR_SetMatrices(nullptr, &view, &projection);
}

void GR_SetOrthoView(float x, float y, float w, float h, float angle) {
    Matrix44 view, projection;
    Build2D(x, y, w, h, angle, &view, &projection);
    GR_SetMatrixAndInvalidate(kMatrixView, &view);
    GR_SetMatrixAndInvalidate(kMatrixProjection, &projection);
    // cullRect still describes the previous view here, so testing sprites against it would drop
    // visible ones.
    View().spriteCullBypass = true;
}

void GR_SetViewArea(float x, float y, float w, float h, float angle) {
    SetArea(x, y, w, h, angle);
    ComputeCullRect(x, y, w, h, angle);
}

void GR_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!GR_D3D_HasDevice()) return;
    // Vertices already queued belong to the old viewport, so they are drawn before it changes.
    GR_FlushBatch();
    int32_t* viewport = View().viewport;
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = w;
    viewport[3] = h;
    GR_D3D_SetViewport(x, y, w, h);
}

// Records deviceViewport only, so the viewport that GR_GetViewport reports is unchanged. It
// neither flushes nor checks for a device; the caller does both.
void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    int32_t* viewport = View().deviceViewport;
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = w;
    viewport[3] = h;
    GraphicsDeviceLayer_Get()->setViewport(x, y, w, h);
}

void GR_GetViewport(int32_t out[4]) { std::copy_n(View().viewport, 4, out); }
void GR_GetDeviceViewport(int32_t out[4]) { std::copy_n(View().deviceViewport, 4, out); }

void GR_SetRenderSize(int32_t w, int32_t h) {
    int32_t backWidth, backHeight;
    GR_GetBackBufferSize(&backWidth, &backHeight);
    w = std::min(w, backWidth);
    h = std::min(h, backHeight);
    GraphicsView& v = View();
    // Compared after clamping: with a 1280 by 720 back buffer, asking for 1920 by 1080 twice does
    // nothing the second time.
    if (w == v.renderWidth && h == v.renderHeight) return;
    v.renderWidth = w;
    v.renderHeight = h;
    if (GR_D3D_HasDevice()) {
        GR_FlushBatch();
        GR_SetViewport(0, 0, w, h);
    }
    GR_SetView2D(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f);
}

void GR_GetRenderSize(int32_t* w, int32_t* h) {
    *w = View().renderWidth;
    *h = View().renderHeight;
}

void GR_SetDrawDepth(float z) { DrawDepth_Set(std::clamp(z, -16000.0f, 16000.0f)); }
float GR_GetDrawDepth() { return DrawDepth_Get(); }

void GR_SetCullRect(float x, float y, float w, float h, float angle) { ComputeCullRect(x, y, w, h, angle); }
void GR_InvalidateCullRect() { View().cullStale = true; }

void GR_UpdateCullRect() {
    GraphicsView& v = View();
    if (!v.cullStale) return;
    Matrix44 m;
    GR_GetMatrix(kMatrixWorld, &m);
    Matrix44 inverse;
    // The inverse goes to its own matrix, so a failed inversion leaves the world matrix in m.
    if (Matrix_Invert(&inverse, &m)) m = inverse;
    const float* r = v.cullRect;
    const float corners[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
    float bounds[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    // All four corners are needed because a turned world matrix can make any of them the extreme.
    // Truncation goes toward zero: under an identity matrix, edges 9.001 and 110.999 become 9 and
    // 110.
    for (const auto& corner : corners) {
        const float x = std::trunc(corner[0] * m.m[0] + corner[1] * m.m[4] + m.m[12]);
        const float y = std::trunc(corner[0] * m.m[1] + corner[1] * m.m[5] + m.m[13]);
        bounds[0] = std::min(bounds[0], x);
        bounds[1] = std::min(bounds[1], y);
        bounds[2] = std::max(bounds[2], x);
        bounds[3] = std::max(bounds[3], y);
    }
    std::copy_n(bounds, 4, v.cullWorld);
    v.cullStale = false;
}

void GR_GetCullRect(float out[4]) { std::copy_n(View().cullRect, 4, out); }
// Does not refresh: while cullStale is set, these are the bounds of the last update.
void GR_GetCullWorld(float out[4]) { std::copy_n(View().cullWorld, 4, out); }
bool GR_GetSpriteCullBypass() { return View().spriteCullBypass; }
void GR_SetSpriteCullBypass(bool bypass) { View().spriteCullBypass = bypass; }

// The pointer leads into the shared state, so a later update changes what it shows. During a
// bypass the stale flag stays pending.
const float* GR_SpriteCullWorld() {
    if (View().spriteCullBypass) return nullptr;
    GR_UpdateCullRect();
    return View().cullWorld;
}
