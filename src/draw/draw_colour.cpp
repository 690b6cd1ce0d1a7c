/*
 * Holds the process-wide draw colour and default colour, whose setters drop the caller's top eight
 * bits.
 */
#include "draw/draw_colour.h"

namespace {

constexpr uint32_t kStartColour = 0xFF000000u;
constexpr uint32_t kStartDefault = 0x000000u;

uint32_t g_colour = kStartColour;
uint32_t g_default = kStartDefault;

} // namespace

uint32_t Draw_GetColour() { return g_colour; }
// Setting 0x120000FF over 0xFF000000 gives 0xFF0000FF: the held alpha wins.
void Draw_SetColour(uint32_t colour) { g_colour = (g_colour & 0xFF000000u) | (colour & 0x00FFFFFFu); }
uint32_t Draw_GetDefaultColour() { return g_default; }
void Draw_SetDefaultColour(uint32_t colour) { g_default = colour & 0x00FFFFFFu; }

void Draw_ResetColours() {
    g_colour = kStartColour;
    g_default = kStartDefault;
}
