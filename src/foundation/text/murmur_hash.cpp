/*
 * Hashes a run of bytes to 32 bits: whole four-byte blocks are mixed into the running value first,
 * then the one to three bytes left over, then the length, and a last mix spreads the result.
 */
#include "foundation/text/murmur_hash.h"

namespace {

inline uint32_t Rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

inline uint32_t FinalMix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

} // namespace

uint32_t MurmurHash3_x86_32(const void* bytes, uint32_t length, uint32_t seed) {
    const auto* data = static_cast<const uint8_t*>(bytes);
    const uint32_t blocks = length / 4;
    constexpr uint32_t c1 = 0xCC9E2D51u;
    constexpr uint32_t c2 = 0x1B873593u;
    uint32_t h = seed;

    for (uint32_t i = 0; i < blocks; ++i) {
        const uint8_t* b = data + 4 * i;
        // Building the word from single bytes fixes it as little-endian and asks no alignment of
        // the input.
        uint32_t k = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        k *= c1;
        k = Rotl(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl(h, 13);
        h = h * 5 + 0xE6546B64u;
    }

    // A length of 7 gives one block and a tail at offset 4, whose three bytes all fall through
    // into k.
    const uint8_t* tail = data + 4 * blocks;
    uint32_t k = 0;
    switch (length & 3) {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = Rotl(k, 15);
        k *= c2;
        h ^= k;
    }

    // Zero tail bytes leave h unchanged, so the length is what tells such inputs apart.
    h ^= length;
    return FinalMix(h);
}
