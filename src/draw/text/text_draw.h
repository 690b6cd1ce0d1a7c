#pragma once

#include <cstdint>

// Text in the current font, split into lines (at breaks, and at spaces past a width of 0 or more)
// and placed by the alignments. A separation below 0 is the font's height. The text is rewritten in
// place by the splitter: pass a copy.

// In the draw colour and alpha.
void GR_Text_Draw(float x, float y, char* text, int32_t separation, int32_t width);
// Shaded by four corner colours (top-left, top-right, bottom-right, bottom-left) along each line.
void GR_Text_Draw_Colour(float x, float y, char* text, int32_t separation, int32_t width, uint32_t colour1,
                         uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha);
// Scaled and turned by the angle in degrees about (x, y); the lines step down the turned text.
void GR_Text_Draw_Transformed(float x, float y, char* text, int32_t separation, int32_t width, float xScale,
                              float yScale, float angle);
void GR_Text_Draw_Transformed_Colour(float x, float y, char* text, int32_t separation, int32_t width, float xScale,
                                     float yScale, float angle, uint32_t colour1, uint32_t colour2,
                                     uint32_t colour3, uint32_t colour4, float alpha);
