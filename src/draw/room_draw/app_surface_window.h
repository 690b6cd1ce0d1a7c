#pragma once

#include <cstdint>

// The application surface copied into the window rectangle (x, y, w, h): stretched over it, or
// with `keepAspect` as large as fits and centred, the bars left as they are. With `resetStates`
// culling, depth, lighting, fog, blending, alpha test and stencil are off for the copy at the
// device, and the whole state handed over again afterwards. Nothing without a device texture.
void AppSurface_DrawToWindow(int32_t surfaceId, int32_t x, int32_t y, int32_t w, int32_t h, bool keepAspect,
                             bool resetStates);
