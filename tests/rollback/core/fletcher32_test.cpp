#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "rollback/core/fletcher32.h"

namespace {

// The checksum word by word, written straight from its definition: signed little-endian words in
// blocks of at most 360, both sums folded after each block, an odd last byte added unsigned, the
// low half not masked. 32-bit signed sums that wrap (kept in unsigned words).
uint32_t PlainFletcher32(const std::vector<uint8_t>& bytes) {
    int32_t sum1 = 0xFFFF;
    int32_t sum2 = 0xFFFF;
    size_t words = bytes.size() / 2;
    const uint8_t* p = bytes.data();
    auto add = [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); };
    while (words > 0) {
        size_t block = words > 360 ? 360 : words;
        words -= block;
        while (block-- > 0) {
            const auto word = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
            p += 2;
            sum1 = add(sum1, word);
            sum2 = add(sum2, sum1);
        }
        sum1 = add(sum1 >> 16, sum1 & 0xFFFF);
        sum2 = add(sum2 >> 16, sum2 & 0xFFFF);
    }
    if (bytes.size() % 2 == 1) {
        sum1 = add(sum1, *p);
        sum2 = add(sum2, sum1);
    }
    const int32_t high = add(sum2 >> 16, sum2 & 0xFFFF);
    const int32_t low = add(sum1 >> 16, sum1 & 0xFFFF);
    return (static_cast<uint32_t>(high) << 16) | static_cast<uint32_t>(low);
}

TEST(Fletcher32, KnownValues) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t expected;
    };
    const Case cases[] = {
        {{}, 0xFFFFFFFFu},
        {{'a', 'b', 'c'}, 0xC52562C4u},
        {{0xFF, 0xFF}, 0xFFFEFFFEu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fletcher32(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes.size();
        EXPECT_EQ(PlainFletcher32(c.bytes), c.expected) << c.bytes.size();
    }
}

// Lengths around the 360-word block edges, odd and even, and buffers whose words are all at the
// extremes, where the sums come closest to wrapping.
TEST(Fletcher32, EqualsTheWordByWordLoop) {
    std::mt19937 random(130);
    const size_t lengths[] = {1, 2, 15, 16, 17, 31, 718, 719, 720, 721, 722, 1439, 1440, 1441, 2161, 65536, 65537};
    for (size_t length : lengths) {
        std::vector<uint8_t> bytes(length);
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        EXPECT_EQ(Fletcher32(bytes.data(), bytes.size()), PlainFletcher32(bytes)) << "random, " << length;
        for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
            std::vector<uint8_t> flat(length, fill);
            EXPECT_EQ(Fletcher32(flat.data(), flat.size()), PlainFletcher32(flat)) << int(fill) << ", " << length;
        }
        std::vector<uint8_t> extremes(length);
        for (size_t i = 0; i < length; i++) extremes[i] = (i % 2 == 0) ? 0xFF : ((i / 2) % 3 == 0 ? 0x80 : 0x7F);
        EXPECT_EQ(Fletcher32(extremes.data(), extremes.size()), PlainFletcher32(extremes)) << "extremes, " << length;
    }
}

// Unaligned starts read the same words.
TEST(Fletcher32, DoesNotDependOnTheBuffersAlignment) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(4099);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    for (size_t start = 0; start < 4; start++) {
        const std::vector<uint8_t> part(bytes.begin() + static_cast<ptrdiff_t>(start), bytes.end());
        EXPECT_EQ(Fletcher32(bytes.data() + start, bytes.size() - start), PlainFletcher32(part)) << start;
    }
}

} // namespace
