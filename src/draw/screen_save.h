#pragma once

#include <cstdint>

// The back buffer saved as a PNG file in the save area, every pixel opaque.

// The part of the window that shows the application surface (all of it unless the surface keeps
// its aspect in a window of another shape); false when the read or the write fails.
bool Screen_Save(const char* name);
// A rectangle of it, clipped to the client area: a negative x shortens the width and starts at 0
// (likewise y), and the width and height are cut at the client's edges. False, and nothing written,
// when nothing of it remains or the read or the write fails.
bool Screen_SavePart(const char* name, int32_t x, int32_t y, int32_t width, int32_t height);
