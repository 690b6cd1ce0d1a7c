#pragma once

#include <cstddef>
#include <cstdint>

// The payload of a skeleton sprite's SPRT entry, shared by the reader and the package builder.
// Words: 0 the skeleton data version, 1 unused, 2 the JSON text's length, 3 the atlas text's
// length; versions 0 and 1 then hold the one page image's byte size, width and height and the
// texts start at byte 28, followed by the image; versions 2 and 3 hold the image count and the
// texts start at byte 20, followed by per image {width, height, byte size, bytes}.
constexpr uint32_t kSkeletonPayloadSinglePageHeader = 28;
constexpr uint32_t kSkeletonPayloadPageListHeader = 20;
constexpr uint32_t kSkeletonPayloadPageRecordHeader = 12;
constexpr int32_t kSkeletonPayloadNewestVersion = 3;

// Both texts are stored scrambled: each byte has a running key byte added to it, the key starting
// at this value for each text and becoming key x (key + 1) mod 256 after each byte. 0 and 255
// would leave the texts as they are; from this start the key never reaches 0.
constexpr uint8_t kSkeletonTextKeyStart = 0x5A;

inline void SkeletonText_Descramble(uint8_t* bytes, size_t length) {
    uint8_t key = kSkeletonTextKeyStart;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(bytes[i] - key);
        key = static_cast<uint8_t>(key * (key + 1));
    }
}

inline void SkeletonText_Scramble(uint8_t* bytes, size_t length) {
    uint8_t key = kSkeletonTextKeyStart;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(bytes[i] + key);
        key = static_cast<uint8_t>(key * (key + 1));
    }
}
