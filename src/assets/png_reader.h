#pragma once

#include <cstdint>

// A PNG read from the caller's memory into 8-bit R, G, B, A pixels whatever its colour type and
// depth: grey and palette images expanded, 16-bit channels cut to their high byte, a tRNS chunk made
// alpha, images without alpha made opaque, interlaced images put together. The state keeps the
// library's records and the pixels until PNGReadState_Free.
struct PNGReadState {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    int32_t width = -1;
    int32_t height = -1;
    bool error = false;
    // Images wider or taller than this are refused before anything is allocated (0: no limit), as
    // are those of more pixels than image_limits.h allows.
    int32_t largestSide = 0;
    void* png = nullptr;
    void* info = nullptr;
    void* endInfo = nullptr;
    uint32_t* pixels = nullptr; // width x height words, rows top to bottom
    bool ownsPixels = false;
    uint8_t** rows = nullptr;
};

// The whole image into `pixels` (made here unless the caller put a block of width x height words
// there). A failure prints "Not a PNG\n" when the signature is wrong, then "ReadPNG :: a PNG error
// occured\n", sets the error flag and leaves no pixels of its own.
bool ReadPNG(PNGReadState* state);
// The same steps up to the size, without the pixels; prints nothing.
bool ReadPNGHeader(PNGReadState* state);
// The library's records, the pixels made here and the row table freed; the state can read again.
void PNGReadState_Free(PNGReadState* state);
