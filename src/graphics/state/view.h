#pragma once

#include <cstdint>

// The 2-D view that maps a room rectangle (turned by an angle) onto the render target, the viewport,
// the render size, the draw depth and the culling rectangle that sprite drawing tests against
// (graphics_state.h holds them).

// The view and projection of a rectangle of the room: a look-at from z = -16000 over its centre,
// up turned by the angle (degrees), and an orthographic projection over its size; also the view
// area and its culling rectangle. Marks nothing stale: callers that change views do.
void GR_SetView2D(float x, float y, float w, float h, float angle);
// The same matrices, each set on its own and marking the culling data stale, the culling rectangle
// left as it is; sprite culling is bypassed while it holds.
void GR_SetOrthoView(float x, float y, float w, float h, float angle);
// The view area and culling rectangle alone (a camera that made its own matrices).
void GR_SetViewArea(float x, float y, float w, float h, float angle);

// With a device: the batch flushed, the viewport recorded and handed to the device.
void GR_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
// Viewport and scissor of the device, in rows from the target's top.
void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
void GR_GetViewport(int32_t out[4]);
void GR_GetDeviceViewport(int32_t out[4]);
// Clamped to the back buffer; a change sets the viewport and a 2-D view of the whole size.
void GR_SetRenderSize(int32_t w, int32_t h);
void GR_GetRenderSize(int32_t* w, int32_t* h);
// Clamped to -16000..16000: the z that 2-D drawing writes (kept below, objects/instances/draw_depth.h,
// where the objects read it too).
void GR_SetDrawDepth(float z);
float GR_GetDrawDepth();

// The view-space culling rectangle of a rectangle turned by an angle: the rectangle grown by 0.999
// on each side when the angle is below 0.001 degrees, else the bounds of the turned rectangle.
void GR_SetCullRect(float x, float y, float w, float h, float angle);
void GR_InvalidateCullRect();
// When stale: the culling rectangle taken into world space through the inverse world matrix (the
// matrix itself when it has no inverse), as whole-number bounds.
void GR_UpdateCullRect();
void GR_GetCullRect(float out[4]);
void GR_GetCullWorld(float out[4]);
bool GR_GetSpriteCullBypass();
// The world bounds sprites are culled against (made again first when stale), or null while sprite
// culling is bypassed: one call for each sprite drawn.
const float* GR_SpriteCullWorld();
void GR_SetSpriteCullBypass(bool bypass);
