#pragma once

#include <cstdint>

// A chunk tag is four ASCII letters compared as one little-endian u32.
constexpr uint32_t ChunkTag(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}

// The tag's four bytes followed by a NUL, for log lines.
struct ChunkTagText {
    char text[5];
};

inline ChunkTagText ChunkTag_Text(uint32_t tag) {
    return ChunkTagText{{static_cast<char>(tag), static_cast<char>(tag >> 8), static_cast<char>(tag >> 16),
                         static_cast<char>(tag >> 24), '\0'}};
}
