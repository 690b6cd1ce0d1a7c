#include "draw/draw_hooks.h"

#include <cstdint>

#include "draw/primitives.h"
#include "objects/objects_hooks.h"

namespace {

void FillRectangle(float x1, float y1, float x2, float y2, uint32_t colour) {
    Draw_Rectangle(x1, y1, x2, y2, colour, colour, colour, colour, false);
}

} // namespace

void Draw_InstallHooks() { ObjectsHooks_SetFillRectangle(FillRectangle); }
