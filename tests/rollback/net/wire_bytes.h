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

// The 16-byte relay header of the layout table: magic, version 1, 3, 0, type at 11, message id
// at 12; `size` leaves room for the type's body.
inline WireBytes RelayWire(size_t size, uint8_t type, uint32_t id) {
    WireBytes wire(size);
    wire.PutText(0, "ulkrelay", 8).Put(8, 1, 1).Put(9, 3, 1).Put(10, 0, 1).Put(11, type, 1).Put(12, id, 4);
    return wire;
}
