#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packbuilder {

// A PNG file of one colour (0xAABBGGRR, bytes R, G, B, A) with libpng: RGBA, or RGB when `alpha`
// is false. False with the reason when libpng refuses.
bool EncodeSolidPng(uint32_t width, uint32_t height, uint32_t colour, bool alpha, std::vector<uint8_t>* out,
                    std::string* error);
// A PNG file of width x height pixels (0xAABBGGRR, rows top to bottom), RGBA or RGB.
bool EncodePixelsPng(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels, bool alpha,
                     std::vector<uint8_t>* out, std::string* error);

// A PNG file's pixels (0xAABBGGRR, rows top to bottom) whatever its colour type, with libpng's
// simplified reader; refused (with the reason) above 2^24 pixels, as no frame is that large.
bool DecodePng(const std::vector<uint8_t>& bytes, uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels,
               std::string* error);

} // namespace packbuilder
