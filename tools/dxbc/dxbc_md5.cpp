#include "dxbc/dxbc_md5.h"

#include <cstring>

namespace dxbc {

namespace {

constexpr uint32_t kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32), as RFC 1321 tabulates them.
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

struct Md5State {
    uint32_t words[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

    void Block(const uint8_t* block) {
        uint32_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
                   static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
        uint32_t a = words[0], b = words[1], c = words[2], d = words[3];
        for (uint32_t i = 0; i < 64; ++i) {
            uint32_t f;
            uint32_t g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            const uint32_t sum = a + f + kSines[i] + m[g];
            a = d;
            d = c;
            c = b;
            b += (sum << kShifts[i]) | (sum >> (32 - kShifts[i]));
        }
        words[0] += a;
        words[1] += b;
        words[2] += c;
        words[3] += d;
    }
};

void PutWord(uint8_t* at, uint32_t word) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(word >> (8 * i));
}

} // namespace

std::array<uint8_t, 16> Md5(const uint8_t* data, size_t size) {
    Md5State state;
    const size_t whole = size / 64 * 64;
    for (size_t at = 0; at < whole; at += 64) state.Block(data + at);
    uint8_t tail[128] = {};
    const size_t rest = size - whole;
    std::memcpy(tail, data + whole, rest);
    tail[rest] = 0x80;
    const size_t blocks = rest < 56 ? 1 : 2;
    const uint64_t bits = static_cast<uint64_t>(size) * 8;
    PutWord(tail + 64 * blocks - 8, static_cast<uint32_t>(bits));
    PutWord(tail + 64 * blocks - 4, static_cast<uint32_t>(bits >> 32));
    for (size_t b = 0; b < blocks; ++b) state.Block(tail + 64 * b);
    std::array<uint8_t, 16> digest{};
    for (int i = 0; i < 4; ++i) PutWord(digest.data() + 4 * i, state.words[i]);
    return digest;
}

std::array<uint32_t, 4> ContainerChecksum(const uint8_t* container, size_t size) {
    constexpr size_t kSkipped = 20; // the magic and the checksum itself
    const uint8_t* data = container + kSkipped;
    size -= kSkipped;
    const uint32_t bits = static_cast<uint32_t>(size * 8);
    const uint32_t second = (bits >> 2) | 1;
    Md5State state;
    const size_t whole = size / 64 * 64;
    for (size_t at = 0; at < whole; at += 64) state.Block(data + at);
    const size_t rest = size - whole;
    uint8_t block[64] = {};
    if (rest >= 56) {
        std::memcpy(block, data + whole, rest);
        block[rest] = 0x80;
        state.Block(block);
        std::memset(block, 0, sizeof block);
        PutWord(block, bits);
        PutWord(block + 60, second);
        state.Block(block);
    } else {
        PutWord(block, bits);
        std::memcpy(block + 4, data + whole, rest);
        block[4 + rest] = 0x80;
        PutWord(block + 60, second);
        state.Block(block);
    }
    return {state.words[0], state.words[1], state.words[2], state.words[3]};
}

} // namespace dxbc
