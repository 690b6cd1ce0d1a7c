#pragma once

#include <cstdint>
#include <vector>

// Expected datagrams built straight from the layout tables: each value put at its byte offset,
// little-endian, so that a golden never comes from the writer it checks.
struct WireBytes {
    std::vector<uint8_t> bytes;

    explicit WireBytes(size_t size) : bytes(size, 0) {}
    WireBytes& Put(size_t offset, uint64_t value, int width) {
        for (int i = 0; i < width; i++) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
        return *this;
    }
    WireBytes& PutText(size_t offset, const char* text, size_t count) {
        for (size_t i = 0; i < count; i++) bytes.at(offset + i) = static_cast<uint8_t>(text[i]);
        return *this;
    }
};
