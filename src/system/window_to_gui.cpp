/*
 * Copies both coordinates through unchanged; both output pointers must be valid.
 */
#include "system/window_to_gui.h"

void Window_ToGuiPoint(float x, float y, float* gx, float* gy) {
    *gx = x;
    *gy = y;
}
