/*
 * Clips a rectangle against the bounds of each display in turn and passes pointer reads and moves
 * straight to the window layer. No state is kept here: the display count and bounds are asked for
 * again on every call.
 */
#include "system/window/window_displays.h"

#include <algorithm>

#include "platform/window/window_layer.h"

std::vector<double> Window_VisibleRects(double x1, double y1, double x2, double y2) {
    const WindowLayer* layer = WindowLayer_Get();
    std::vector<double> rects;
    const int32_t count = layer->displayCount();
    for (int32_t i = 0; i < count; ++i) {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        // A display without bounds adds no numbers, so a group's place in the result can differ
        // from its display index.
        if (!layer->displayBounds(i, &left, &top, &right, &bottom)) continue;
        // Touching edges do not overlap: with x1 = 0 and x2 = 1920, a display whose left is 1920
        // gets four zeros.
        if (x2 > left && right > x1 && y2 > top && bottom > y1)
            rects.insert(rects.end(), {std::max(x1, static_cast<double>(left)), std::max(y1, static_cast<double>(top)),
                                       std::min(x2, static_cast<double>(right)),
                                       std::min(y2, static_cast<double>(bottom))});
        else
            rects.insert(rects.end(), {0.0, 0.0, 0.0, 0.0});
        rects.insert(rects.end(), {static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
                                   static_cast<double>(bottom)});
    }
    return rects;
}

void Window_GetDisplayMouse(int32_t* x, int32_t* y) { WindowLayer_Get()->cursorPosition(x, y); }

void Window_SetDisplayMouse(int32_t x, int32_t y) { WindowLayer_Get()->warpMouseGlobal(x, y); }
