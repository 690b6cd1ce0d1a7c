#pragma once

#include <cstdint>

// The draw colour that drawing without a colour of its own uses: alpha in bits 24 to 31,
// 0xBBGGRR below. The default colour is what the draw reset and the game's preparation restore;
// the game options' "@@DrawColour" sets both.
uint32_t Draw_GetColour();
// Sets the colour bits (0xBBGGRR); the alpha stays.
void Draw_SetColour(uint32_t colour);
uint32_t Draw_GetDefaultColour();
void Draw_SetDefaultColour(uint32_t colour);
// Both colours as a fresh process has them (black, opaque): a package's own colour goes with it.
void Draw_ResetColours();
