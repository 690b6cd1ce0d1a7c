#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// One "pixel X Y VALUE" line of what a drawing game printed: the pixel it read back and the
// colour it got.
struct PixelRead {
    std::string line;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t value = 0;
};

// Every such line of the output, in order; a line that does not parse fails the test.
inline std::vector<PixelRead> PixelReadsIn(const std::string& output) {
    std::vector<PixelRead> reads;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("pixel ", 0) != 0) continue;
        PixelRead read;
        double value = 0;
        std::istringstream fields(line.substr(6));
        if (!(fields >> read.x >> read.y >> value)) {
            ADD_FAILURE() << "not a pixel read: " << line;
            continue;
        }
        read.value = static_cast<uint32_t>(value);
        read.line = line;
        reads.push_back(read);
    }
    return reads;
}
