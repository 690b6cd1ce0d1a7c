/*
 * Computes an MD5 digest over a message given in pieces. Md5_Init sets the start state, Md5_Update
 * hashes each full 64-byte block and keeps the remainder in the context, and Md5_Final adds
 * padding and length and writes the 16 digest bytes. The number of buffered bytes is not stored
 * but derived from the bit count. A context needs Md5_Init again before another message.
 */
#include "foundation/text/md5.h"

#include <bit>
#include <cstring>

namespace {


// Takes the bits of y where x has a 1 and those of z elsewhere; G selects in the same way between
// x and y, with z as the selector.
constexpr uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
constexpr uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
constexpr uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
constexpr uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// The sine-derived additive constants and the per-step shifts of RFC 1321, in step order.
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Relies on the names x and kT where it is used. Only the first variable changes, so each call
// passes the four rotated by one place, and after four steps they are back in their starting
// roles.
#define MD5_STEP(f, a, b, c, d, k, s, i) a = b + std::rotl(a + f(b, c, d) + x[k] + kT[i], s)

void Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    // The words are read little-endian on any host: the bytes 01 02 03 04 give 0x04030201.
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t{block[4 * i]} | (uint32_t{block[4 * i + 1]} << 8) | (uint32_t{block[4 * i + 2]} << 16) |
               (uint32_t{block[4 * i + 3]} << 24);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    for (int i = 0; i < 16; i += 4) {
        MD5_STEP(F, a, b, c, d, i, 7, i);
        MD5_STEP(F, d, a, b, c, i + 1, 12, i + 1);
        MD5_STEP(F, c, d, a, b, i + 2, 17, i + 2);
        MD5_STEP(F, b, c, d, a, i + 3, 22, i + 3);
    }
    // This round takes message word (5 * step + 1) % 16. As i stays at the first step of its
    // group, the offset grows by 5 per line: for i = 16 the words are 1, 6, 11 and 0.
    for (int i = 16; i < 32; i += 4) {
        MD5_STEP(G, a, b, c, d, (5 * i + 1) % 16, 5, i);
        MD5_STEP(G, d, a, b, c, (5 * i + 6) % 16, 9, i + 1);
        MD5_STEP(G, c, d, a, b, (5 * i + 11) % 16, 14, i + 2);
        MD5_STEP(G, b, c, d, a, (5 * i + 16) % 16, 20, i + 3);
    }
    for (int i = 32; i < 48; i += 4) {
        MD5_STEP(H, a, b, c, d, (3 * i + 5) % 16, 4, i);
        MD5_STEP(H, d, a, b, c, (3 * i + 8) % 16, 11, i + 1);
        MD5_STEP(H, c, d, a, b, (3 * i + 11) % 16, 16, i + 2);
        MD5_STEP(H, b, c, d, a, (3 * i + 14) % 16, 23, i + 3);
    }
    // Here the word is (7 * step) % 16, so i = 48 takes words 0, 7, 14 and 5.
    for (int i = 48; i < 64; i += 4) {
        MD5_STEP(I, a, b, c, d, (7 * i) % 16, 6, i);
        MD5_STEP(I, d, a, b, c, (7 * i + 7) % 16, 10, i + 1);
        MD5_STEP(I, c, d, a, b, (7 * i + 14) % 16, 15, i + 2);
        MD5_STEP(I, b, c, d, a, (7 * i + 21) % 16, 21, i + 3);
    }
    // Adding to the old state chains the blocks, so they must come in message order.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_STEP

} // namespace

void Md5_Init(Md5Context* context) {
    context->bitCount[0] = context->bitCount[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

void Md5_Update(Md5Context* context, const void* bytes, size_t count) {
    const auto* in = static_cast<const uint8_t*>(bytes);
    // Must be read before the bit count grows, because it tells how many bytes are already waiting
    // in the block.
    size_t index = (context->bitCount[0] >> 3) & 63;
    uint64_t bits = uint64_t{context->bitCount[0]} | (uint64_t{context->bitCount[1]} << 32);
    bits += uint64_t{count} << 3;
    context->bitCount[0] = static_cast<uint32_t>(bits);
    context->bitCount[1] = static_cast<uint32_t>(bits >> 32);

    // Whole blocks go straight from the input; only the pieces at either end are copied.
    size_t done = 0;
    if (index != 0) {
        size_t take = count < 64 - index ? count : 64 - index;
        std::memcpy(context->block + index, in, take);
        done = take;
        index += take;
        if (index < 64) return;
        Transform(context->state, context->block);
    }
    for (; done + 64 <= count; done += 64) Transform(context->state, in + done);
    // Fewer than 64 bytes are left, and the block is free by now, so they start at its front.
    std::memcpy(context->block, in + done, count - done);
}

void Md5_Final(Md5Context* context) {
    // The length is saved first because Md5_Update counts the padding as if it were message.
    uint8_t length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = static_cast<uint8_t>(context->bitCount[0] >> (8 * i));
        length[4 + i] = static_cast<uint8_t>(context->bitCount[1] >> (8 * i));
    }
    static constexpr uint8_t kPadding[64] = {0x80};
    size_t index = (context->bitCount[0] >> 3) & 63;
    // Pads to 56 bytes within a block and adds at least one byte, the 0x80: an index of 55 takes
    // 1, while 56 takes 64 and ends in the next block.
    size_t padding = index < 56 ? 56 - index : 120 - index;
    Md5_Update(context, kPadding, padding);
    // The block now holds 56 bytes; the length completes it without counting itself.
    std::memcpy(context->block + 56, length, 8);
    Transform(context->state, context->block);
    // Each word is written low byte first, so 0x67452301 would give 01 23 45 67.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) context->digest[4 * i + j] = static_cast<uint8_t>(context->state[i] >> (8 * j));
}
