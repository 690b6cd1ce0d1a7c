/*
 * Checksums a byte buffer by cutting it into blocks of at most 360 words, summing each with the
 * widest vector routine available, and folding both running sums after each block. The routines
 * are interchangeable because their sums wrap modulo 2^32, so the order of additions cannot change
 * the bits. Where the folds fall does matter to the result, so it is fixed by the block length and
 * not by the routine.
 */
#include "rollback/core/fletcher32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Part of the checksum's definition: another length moves the folds and changes the result. It
// also keeps the weights small enough for signed 16-bit lanes.
constexpr size_t kBlockWords = 360;

// Both sums wrap as 32-bit two's-complement values; folding shifts arithmetically.
uint32_t Fold(uint32_t sum) {
    // The sign matters: 0xFFFF0001 folds to -1 + 1 = 0, where a logical shift would give 0x10000.
    // One fold need not fit 16 bits: 0x0001FFFF becomes 0x10000.
    return static_cast<uint32_t>(static_cast<int32_t>(sum) >> 16) + (sum & 0xFFFFu);
}

int32_t WordAt(const uint8_t* p) {
    // Built from single bytes, so alignment does not matter; the bytes FF FF read as -1.
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// One block: word i of n adds to sum1 once and to sum2 (n - i) times, beside n times the sum1
// the block started with. Modular sums give the same bits as the word-by-word loop, in any order.
void Block(const uint8_t* p, size_t words, uint32_t& sum1, uint32_t& sum2) {
    uint32_t plain = 0;
    uint32_t weighted = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // pmaddwd multiplies signed words by weights below 361 and adds pairs: no product overflows.
    __m128i plainSums = _mm_setzero_si128();
    __m128i weightedSums = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i eight = _mm_set1_epi16(8);
    const auto n = static_cast<short>(words);
    // The first word of the block weighs n and each later one less by one, so a full block starts
    // with 360 down to 353.
    __m128i weights = _mm_setr_epi16(n, static_cast<short>(n - 1), static_cast<short>(n - 2), static_cast<short>(n - 3),
                                     static_cast<short>(n - 4), static_cast<short>(n - 5), static_cast<short>(n - 6),
                                     static_cast<short>(n - 7));
    for (; i + 8 <= words; i += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        plainSums = _mm_add_epi32(plainSums, _mm_madd_epi16(w, ones));
        // A pair adds up to less than 2 * 32768 * 360 = 23592960 in magnitude, well inside 32
        // bits; the lanes themselves may wrap.
        weightedSums = _mm_add_epi32(weightedSums, _mm_madd_epi16(w, weights));
        weights = _mm_sub_epi16(weights, eight);
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), plainSums);
    plain = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), weightedSums);
    weighted = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
    // Takes the words that do not fill a vector, or the whole block without SSE2; i carries on, so
    // the weights do too.
    for (; i < words; i++) {
        const auto w = static_cast<uint32_t>(WordAt(p + 2 * i));
        plain += w;
        weighted += static_cast<uint32_t>(words - i) * w;
    }
    // sum2 must come first, as it needs sum1 from before the block. With sum1 = 10, sum2 = 0 and
    // the words 3 and 5, it becomes 2 * 10 + 2 * 3 + 5 = 31, as adding word by word through 13 and
    // 18 does.
    sum2 += static_cast<uint32_t>(words) * sum1 + weighted;
    sum1 += plain;
}

#if defined(__x86_64__)
// The same with sixteen words a step, on processors that have AVX2 (the state blobs of a large room
// are hundreds of kilobytes, checksummed every frame saved).
__attribute__((target("avx2"))) void BlockAvx2(const uint8_t* p, size_t words, uint32_t& sum1, uint32_t& sum2) {
    __m256i plainSums = _mm256_setzero_si256();
    __m256i weightedSums = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i sixteen = _mm256_set1_epi16(16);
    const auto n = static_cast<short>(words);
    __m256i weights = _mm256_setr_epi16(
        n, static_cast<short>(n - 1), static_cast<short>(n - 2), static_cast<short>(n - 3), static_cast<short>(n - 4),
        static_cast<short>(n - 5), static_cast<short>(n - 6), static_cast<short>(n - 7), static_cast<short>(n - 8),
        static_cast<short>(n - 9), static_cast<short>(n - 10), static_cast<short>(n - 11), static_cast<short>(n - 12),
        static_cast<short>(n - 13), static_cast<short>(n - 14), static_cast<short>(n - 15));
    size_t i = 0;
    for (; i + 16 <= words; i += 16) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2 * i));
        plainSums = _mm256_add_epi32(plainSums, _mm256_madd_epi16(w, ones));
        weightedSums = _mm256_add_epi32(weightedSums, _mm256_madd_epi16(w, weights));
        weights = _mm256_sub_epi16(weights, sixteen);
    }
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), plainSums);
    uint32_t plain = 0;
    for (uint32_t lane : lanes) plain += lane;
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), weightedSums);
    uint32_t weighted = 0;
    for (uint32_t lane : lanes) weighted += lane;
    // A full block leaves 8 words here, since 22 steps of sixteen cover 352.
    for (; i < words; i++) {
        const auto w = static_cast<uint32_t>(WordAt(p + 2 * i));
        plain += w;
        weighted += static_cast<uint32_t>(words - i) * w;
    }
    sum2 += static_cast<uint32_t>(words) * sum1 + weighted;
    sum1 += plain;
}

using BlockSum = void (*)(const uint8_t*, size_t, uint32_t&, uint32_t&);
// Chosen once during static initialization, so no checksum may be taken from another file's static
// initializer, which could run earlier. The check has to precede any call of BlockAvx2, whose
// instructions fault on processors without AVX2.
const BlockSum kBlock = __builtin_cpu_supports("avx2") ? BlockAvx2 : Block;
#else
constexpr auto kBlock = Block;
#endif

} // namespace

uint32_t Fletcher32(const void* bytes, size_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    // With these starting values an empty state gives 0xFFFFFFFF, and its pointer is never read.
    uint32_t sum1 = 0xFFFF;
    uint32_t sum2 = 0xFFFF;
    size_t words = length / 2;
    while (words > 0) {
        const size_t block = words < kBlockWords ? words : kBlockWords;
        kBlock(p, block, sum1, sum2);
        p += 2 * block;
        words -= block;
        sum1 = Fold(sum1);
        sum2 = Fold(sum2);
    }
    // The loop has left p on the last byte.
    if (length & 1) {
        sum1 += *p;
        sum2 += sum1;
    }
    // A carry left above bit 15 of the folded sum1 is ORed into the high half; masking it off
    // would change the checksum.
    return (Fold(sum2) << 16) | Fold(sum1);
}
