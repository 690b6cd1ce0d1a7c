#include "draw/draw_colour.h"

namespace {

struct DrawColourState {
    uint32_t colour = 0xFF000000u;
    uint32_t defaultColour = 0x000000u;
};

DrawColourState g_drawColour;

} // namespace

uint32_t Draw_GetColour() { return g_drawColour.colour; }
void Draw_SetColour(uint32_t colour) {
    g_drawColour.colour = (g_drawColour.colour & 0xFF000000u) | (colour & 0x00FFFFFFu);
}
uint32_t Draw_GetDefaultColour() { return g_drawColour.defaultColour; }
void Draw_SetDefaultColour(uint32_t colour) { g_drawColour.defaultColour = colour & 0x00FFFFFFu; }
void Draw_ResetColour() { g_drawColour = DrawColourState{}; }
