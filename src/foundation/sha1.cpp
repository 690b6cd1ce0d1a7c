/*
 * Computes SHA-1 over a message that may arrive in pieces. Sha1_Reset must come first; Sha1_Input
 * hashes whole 64-byte blocks and keeps a partial one in the context; Sha1_Result pads once and
 * reports whether the digest can be used. The digest stays in intermediateHash as five 32-bit
 * words.
 */
#include "foundation/sha1.h"

#include <cstring>

namespace {

constexpr uint32_t Rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void ProcessBlock(uint32_t hash[5], const uint8_t block[64]) {
    uint32_t w[80];
    // The words are read big-endian whatever the host's byte order: the bytes 61 62 63 80 give
    // 0x61626380.
    for (int t = 0; t < 16; ++t)
        w[t] = (uint32_t{block[4 * t]} << 24) | (uint32_t{block[4 * t + 1]} << 16) |
               (uint32_t{block[4 * t + 2]} << 8) | block[4 * t + 3];
    for (int t = 16; t < 80; ++t) w[t] = Rotate(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
    // The caller computes f from b, c and d before the call, so it sees their values from before
    // this step shifts them.
    auto step = [&](uint32_t f, uint32_t k, uint32_t word) {
        uint32_t temp = Rotate(a, 5) + f + e + word + k;
        e = d;
        d = c;
        c = Rotate(b, 30);
        b = a;
        a = temp;
    };
    for (int t = 0; t < 20; ++t) step((b & c) | (~b & d), 0x5A827999, w[t]);
    for (int t = 20; t < 40; ++t) step(b ^ c ^ d, 0x6ED9EBA1, w[t]);
    for (int t = 40; t < 60; ++t) step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, w[t]);
    for (int t = 60; t < 80; ++t) step(b ^ c ^ d, 0xCA62C1D6, w[t]);
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
}

} // namespace

void Sha1_Reset(Sha1Context* context) {
    context->intermediateHash[0] = 0x67452301;
    context->intermediateHash[1] = 0xEFCDAB89;
    context->intermediateHash[2] = 0x98BADCFE;
    context->intermediateHash[3] = 0x10325476;
    context->intermediateHash[4] = 0xC3D2E1F0;
    context->lengthLow = 0;
    context->lengthHigh = 0;
    context->messageBlockIndex = 0;
    context->computed = 0;
    context->corrupted = 0;
}

void Sha1_Input(Sha1Context* context, const void* bytes, size_t count) {
    if (count == 0) return;
    // Input after a result has been taken marks the context corrupted, and Sha1_Result then
    // answers 0 until a reset.
    if (context->computed || context->corrupted) {
        context->corrupted = 1;
        return;
    }
    const auto* in = static_cast<const uint8_t*>(bytes);
    // The length may only grow while it has room; the rest of the message is refused once it
    // would pass 2^64 bits.
    uint64_t bits = uint64_t{context->lengthLow} | (uint64_t{context->lengthHigh} << 32);
    uint64_t room = (~bits) >> 3; // whole bytes that still fit before the count wraps
    size_t accepted = count;
    if (room < count) {
        accepted = static_cast<size_t>(room);
        context->corrupted = 1;
    }
    bits += uint64_t{accepted} << 3;
    context->lengthLow = static_cast<uint32_t>(bits);
    context->lengthHigh = static_cast<uint32_t>(bits >> 32);

    size_t done = 0;
    while (done < accepted) {
        int32_t index = context->messageBlockIndex;
        // Only an empty buffer lets a block skip the copy, since buffered bytes come earlier in
        // the message. With 60 bytes held, 70 more split into 4 that fill the buffer, 64 hashed
        // directly and 2 kept.
        if (index == 0 && accepted - done >= 64) {
            ProcessBlock(context->intermediateHash, in + done);
            done += 64;
            continue;
        }
        size_t take = accepted - done < size_t(64 - index) ? accepted - done : size_t(64 - index);
        std::memcpy(context->messageBlock + index, in + done, take);
        done += take;
        context->messageBlockIndex = index + static_cast<int32_t>(take);
        if (context->messageBlockIndex == 64) {
            ProcessBlock(context->intermediateHash, context->messageBlock);
            context->messageBlockIndex = 0;
        }
    }
}

void Sha1_PadMessage(Sha1Context* context) {
    int32_t index = context->messageBlockIndex;
    // Sha1_Input empties a full buffer at once, so the index is at most 63 and this byte fits.
    context->messageBlock[index++] = 0x80;
    // The length needs the last 8 bytes of a block. With 55 bytes held the index is now 56 and one
    // block is enough; with 56 it is 57, so this block is filled with zeros and hashed, and the
    // length goes into a second one.
    if (index > 56) {
        std::memset(context->messageBlock + index, 0, static_cast<size_t>(64 - index));
        ProcessBlock(context->intermediateHash, context->messageBlock);
        index = 0;
    }
    std::memset(context->messageBlock + index, 0, static_cast<size_t>(56 - index));
    for (int i = 0; i < 4; ++i) {
        context->messageBlock[56 + i] = static_cast<uint8_t>(context->lengthHigh >> (24 - 8 * i));
        context->messageBlock[60 + i] = static_cast<uint8_t>(context->lengthLow >> (24 - 8 * i));
    }
    ProcessBlock(context->intermediateHash, context->messageBlock);
    context->messageBlockIndex = 0;
}

int Sha1_Result(Sha1Context* context) {
    if (context->corrupted) return 0;
    // Padding changes the hash state, so it may run only once; later calls find the same digest.
    if (!context->computed) {
        Sha1_PadMessage(context);
        context->computed = 1;
    }
    return 1;
}
