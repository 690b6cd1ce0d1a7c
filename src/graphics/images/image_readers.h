#pragma once

#include <cstdint>

// JPEG and GIF images read from the caller's memory into blocks of width x height 32-bit pixels
// (bytes R, G, B, A; rows top to bottom), made zero-filled with MemoryManager_Alloc, which the
// caller frees; null for an image that cannot be read or is wider or taller than the largest
// texture side. PNG has its reader beside the page formats (assets/png_reader.h).

// Grey pixels g become 0xFF000000 | g x 0x010101, colour ones opaque, four-component ones are
// copied as they come. The library's fatal errors end the decode with null; data that ends early
// ends the image there (the rows not reached stay as decoded so far).
uint32_t* ReadJPEG(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
// The first frame on the logical screen: placed at its position and cut to the screen, the rest 0;
// the colour map the global one or else the frame's own; the transparent index of the frame's
// graphics-control block, and any index outside the map, give alpha 0 (and colour 0). A failure
// prints "ReadGIF :: a GIF error occured\n".
uint32_t* ReadGIF(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
