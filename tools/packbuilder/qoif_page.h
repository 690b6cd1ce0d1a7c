#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packbuilder {

// A "fioq" page of width x height pixels (0xAABBGGRR, rows top to bottom): runs of the current
// pixel, pixels found in the 64-entry index, small differences, and channels set outright, as the
// engine's decoder reads them. Sides are 16-bit.
std::vector<uint8_t> EncodeQoifPage(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);
// The same image as a "2zoq" page: the whole "fioq" image in one bzip2 stream.
bool EncodeBzipQoifPage(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels, std::vector<uint8_t>* out,
                        std::string* error);

} // namespace packbuilder
