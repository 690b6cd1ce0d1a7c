/*
 * Reads a rectangle of the screen into memory, makes it opaque and writes it as a PNG. Both entry
 * points first reduce their request to a non-empty rectangle, so the shared helper gets no zero or
 * negative size.
 */
#include "draw/screen_save.h"

#include <algorithm>

#include "foundation/memory/memory_manager.h"
#include "graphics/images/png_writer.h"
#include "graphics/textures/texture_pixels.h"
#include "system/window/main_window.h"
#include "system/window/view_mappings.h"

namespace {

bool SaveRectangle(const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
    uint32_t* pixels = GR_GrabScreen(0, 0, x, y, width, height);
    if (pixels == nullptr) return false;
    const size_t count = static_cast<size_t>(width) * height;
    // Only the top byte changes: 0x00123456 becomes 0xFF123456.
    for (size_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
    const bool written = write_png_file(name, pixels, width, height);
    MemoryManager_Free(pixels);
    return written;
}

} // namespace

bool Screen_Save(const char* name) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    if (right <= left || bottom <= top) return false;
    return SaveRectangle(name, left, top, right - left, bottom - top);
}

bool Screen_SavePart(const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
    int64_t w = width, h = height;
    // With x = -10 and width 100, w becomes 90 and x becomes 0. The sums are 64-bit, so extreme
    // arguments cannot overflow.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    w = std::min<int64_t>(w, static_cast<int64_t>(Window_GetClientWidth()) - x);
    h = std::min<int64_t>(h, static_cast<int64_t>(Window_GetClientHeight()) - y);
    if (w <= 0 || h <= 0) return false;
    return SaveRectangle(name, x, y, static_cast<int32_t>(w), static_cast<int32_t>(h));
}
