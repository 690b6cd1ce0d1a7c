/*
 * Computes SHA-1 over a message fed in pieces. The context carries everything between calls: the
 * five chaining words, the bit length, a partial block and two flags. Input fills that block, or
 * hashes whole blocks straight from the caller's bytes; the result step pads what is left and
 * hashes it, leaving the digest in the chaining words. A reset must come first, and another one
 * before the context can take a new message.
 */
#include "foundation/text/sha1.h"

#include <bit>
#include <cstring>

namespace {


// The message schedule is kept as a rolling window of 16 words; word t >= 16 replaces word t - 16.
#define SHA1_NEXT_WORD(t) \
    (w[(t) & 15] = std::rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))

// Selects bit by bit: where b is set the bit of c is taken, elsewhere the bit of d.
constexpr uint32_t Choose(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (~b & d); }
constexpr uint32_t Parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
constexpr uint32_t Majority(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (b & d) | (c & d); }

// One step on the five working words; the callers rotate the words' roles instead of moving them.
#define SHA1_STEP(a, b, c, d, e, f, k, word) \
    e += std::rotl(a, 5) + f(b, c, d) + (k) + (word); \
    b = std::rotl(b, 30)

// Five steps bring the roles of a to e back to where they began, so groups can follow one another
// without moving words. The macro uses the caller's a to e by name, and t must rise one step at a
// time because SHA1_NEXT_WORD overwrites the window as it goes.
#define SHA1_FIVE(f, k, t, word) \
    SHA1_STEP(a, b, c, d, e, f, k, word(t)); \
    SHA1_STEP(e, a, b, c, d, f, k, word((t) + 1)); \
    SHA1_STEP(d, e, a, b, c, f, k, word((t) + 2)); \
    SHA1_STEP(c, d, e, a, b, f, k, word((t) + 3)); \
    SHA1_STEP(b, c, d, e, a, f, k, word((t) + 4))

// Gives the loaded words the same call form as SHA1_NEXT_WORD, without changing the window.
#define SHA1_FIRST_WORD(t) w[t]

void ProcessBlock(uint32_t hash[5], const uint8_t block[64]) {
    uint32_t w[16];
    // Words are read most significant byte first: bytes 61 62 63 80 (hexadecimal) become
    // 0x61626380.
    for (int t = 0; t < 16; ++t)
        w[t] = (uint32_t{block[4 * t]} << 24) | (uint32_t{block[4 * t + 1]} << 16) |
               (uint32_t{block[4 * t + 2]} << 8) | block[4 * t + 3];

    uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
    SHA1_FIVE(Choose, 0x5A827999u, 0, SHA1_FIRST_WORD);
    SHA1_FIVE(Choose, 0x5A827999u, 5, SHA1_FIRST_WORD);
    SHA1_FIVE(Choose, 0x5A827999u, 10, SHA1_FIRST_WORD);
    // This group of five is written out because its word source changes inside it: step 15 reads a
    // loaded word, steps 16 to 19 compute theirs.
    SHA1_STEP(a, b, c, d, e, Choose, 0x5A827999u, w[15]);
    SHA1_STEP(e, a, b, c, d, Choose, 0x5A827999u, SHA1_NEXT_WORD(16));
    SHA1_STEP(d, e, a, b, c, Choose, 0x5A827999u, SHA1_NEXT_WORD(17));
    SHA1_STEP(c, d, e, a, b, Choose, 0x5A827999u, SHA1_NEXT_WORD(18));
    SHA1_STEP(b, c, d, e, a, Choose, 0x5A827999u, SHA1_NEXT_WORD(19));
    for (int t = 20; t < 40; t += 5) {
        SHA1_FIVE(Parity, 0x6ED9EBA1u, t, SHA1_NEXT_WORD);
    }
    for (int t = 40; t < 60; t += 5) {
        SHA1_FIVE(Majority, 0x8F1BBCDCu, t, SHA1_NEXT_WORD);
    }
    for (int t = 60; t < 80; t += 5) {
        SHA1_FIVE(Parity, 0xCA62C1D6u, t, SHA1_NEXT_WORD);
    }
    // Adding to the old values chains this block to those before it, so blocks must be processed
    // in message order.
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
}

#undef SHA1_FIRST_WORD
#undef SHA1_FIVE
#undef SHA1_STEP
#undef SHA1_NEXT_WORD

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
    // Leaving before the flags are looked at means an empty input after the result does not
    // corrupt the context.
    if (count == 0) return;
    if (context->computed || context->corrupted) {
        context->corrupted = 1;
        return;
    }
    const auto* in = static_cast<const uint8_t*>(bytes);
    // The length may only grow while it has room; the rest of the message is refused once it
    // would pass 2^64 bits.
    uint64_t bits = uint64_t{context->lengthLow} | (uint64_t{context->lengthHigh} << 32);
    // The count is a multiple of 8, so at 2^64 - 16 the complement is 15 and one more byte fits,
    // ending at 2^64 - 8.
    uint64_t room = (~bits) >> 3; // whole bytes that still fit before the count wraps
    size_t accepted = count;
    if (room < count) {
        accepted = static_cast<size_t>(room);
        // The bytes that fit are still hashed below, but Sha1_Result will answer 0.
        context->corrupted = 1;
    }
    bits += uint64_t{accepted} << 3;
    context->lengthLow = static_cast<uint32_t>(bits);
    context->lengthHigh = static_cast<uint32_t>(bits >> 32);

    size_t done = 0;
    while (done < accepted) {
        int32_t index = context->messageBlockIndex;
        // Hashing straight from the input is right only with nothing pending; otherwise the
        // buffered bytes would come after later ones.
        if (index == 0 && accepted - done >= 64) {
            ProcessBlock(context->intermediateHash, in + done);
            done += 64;
            continue;
        }
        // With 60 bytes pending and 10 left, this takes 4 to fill the block, and the next round
        // buffers the other 6.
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
    // Sha1_Input empties a full block at once, so the index is at most 63 here and the marker byte
    // has room.
    context->messageBlock[index++] = 0x80;
    // The length needs bytes 56 to 63. With 55 pending bytes the index is now 56 and one block is
    // enough; with 56 it is 57, so this block is zero-filled and hashed and the length goes into a
    // second.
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
    if (!context->computed) {
        Sha1_PadMessage(context);
        context->computed = 1;
    }
    return 1;
}
