#pragma once

#include <cstdint>

// The program's built-in image directory, made by tools/embedded_images (the source beside this
// header is its output): u32 count, then (byte size, offset from the directory's start) pairs; the
// page images follow, the first at offset 256.
extern const uint8_t kEmbeddedTextureDirectory[];
extern const uint32_t kEmbeddedTextureDirectorySize;

// The debug font on image 15 of the directory: x, y, advance and height in texels of the characters
// 32 to 136.
constexpr int32_t kDebugFontFirst = 32;
constexpr int32_t kDebugFontLast = 136;
extern const uint8_t kDebugFontGlyphs[kDebugFontLast - kDebugFontFirst + 1][4];

// The newer format's built-in font, outside the directory: its sheet as a 256 x 128 RGBA PNG and
// the records (x, y, w, h, shift, offset) of the characters 32 to 127, every advance the same.
constexpr int32_t kMonoFontFirst = 32;
constexpr int32_t kMonoFontLast = 127;
extern const uint8_t kMonoFontSheet[];
extern const uint32_t kMonoFontSheetSize;
extern const int16_t kMonoFontGlyphs[kMonoFontLast - kMonoFontFirst + 1][6];
