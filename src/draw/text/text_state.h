#pragma once

#include <cstdint>

class CFontVT;

// The text drawing state over the draw state record: the selected font, the alignments and the
// built-in font that stands in whenever no package font is selected.

// Selects the font when it exists; otherwise the built-in font (made if missing) and -1.
void Draw_SetFont(int32_t font);
int32_t Draw_GetFont();
// 1 and 2 are kept; any other value stores 0.
void Draw_SetHAlign(int32_t align);
void Draw_SetVAlign(int32_t align);
int32_t Draw_GetHAlign();
int32_t Draw_GetVAlign();

// Makes the built-in font over the built-in sheet once.
void Text_CreateDefaultFont();
// The selected font while it exists, else the built-in font.
CFontVT& Text_GetCurrentFont();
// The same for drawing: the built-in font's sheet takes the built-in image again when its texture
// went with an earlier device.
CFontVT& Text_GetDrawFont();
// The font, alignments, draw colour and alpha back to the game's start.
void Text_ResetDrawState();
// As `Text_ResetDrawState`, after the built-in font goes.
void Text_Shutdown();

// The measures of the text with the current font. The text is rewritten in place (the older
// format's '#' line breaks): pass a copy.
int32_t GR_Text_Width(char* text, int32_t separation, int32_t width);
int32_t GR_Text_Height(char* text, int32_t separation, int32_t width);
