#pragma once

#include <cstdint>

// A block of width x height 32-bit pixels (bytes red, green, blue, alpha; rows top first) written
// as an 8-bit RGBA PNG file into the save area, its folders made first. False, with the step's
// console line, when encoding fails; false quietly when the file cannot be written.
bool write_png_file(const char* name, const uint32_t* pixels, int32_t width, int32_t height);
