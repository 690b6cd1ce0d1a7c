#pragma once

#include <cstdint>

#include "platform/gpu/graphics_device_layer.h"

// The OpenGL context of the main window (made over SDL): a 3.3 core context, current on the
// calling thread, with clip control (GL 4.5 or ARB_clip_control). False, with the reason in
// `failure`, when the window has none or the driver cannot give one.
bool GlContext_Create(const char** failure);
void GlContext_Destroy();
bool GlContext_Exists();
// Shows what was drawn into the window's buffer.
void GlContext_Swap();
// The window buffer's size in pixels.
void GlContext_DrawableSize(int32_t* width, int32_t* height);
// SDL's swap interval; false when the driver refuses it (as GLX under Xvfb does).
bool GlContext_SetSwapInterval(int32_t interval);
// The window's display and the refresh rates SDL reports for it: the window's display mode stands
// for the compositor's rate, the display's current mode for its settings (0: unknown).
bool GlContext_Output(GpuOutput* output);
// The renderer's description (GL_RENDERER), the context and the window's native drawable (null
// under drivers that have none, as the offscreen one); false without a context.
bool GlContext_Adapter(GpuAdapter* adapter);
// The context's GLSL version (330 for 3.30; 0 without a context), and whether it has an extension.
int32_t GlContext_GlslVersion();
bool GlContext_HasExtension(const char* name);
