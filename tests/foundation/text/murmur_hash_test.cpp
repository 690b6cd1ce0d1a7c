/*
 * Checks the 32-bit MurmurHash3 against its published verification value and libmurmurhash, then
 * the key hashes of the containers. The text key hash is tied to the same library with seed 0,
 * while the integer key hash is plain 32-bit arithmetic that wraps around.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <murmurhash.h>
#include <random>
#include <vector>

#include "foundation/containers/key_hash.h"
#include "foundation/text/murmur_hash.h"

namespace {

// SMHasher's verification: hash the keys {}, {0}, {0,1}, ... {0..254} with seed 256 - n, hash the
// 256 results (little-endian) with seed 0, and read the first four bytes.
TEST(MurmurHash3, PublishedVerificationValue) {
    uint8_t key[256];
    uint8_t hashes[256 * 4];
    for (uint32_t n = 0; n < 256; ++n) {
        key[n] = static_cast<uint8_t>(n);
        // The length n leaves out the byte just stored, so the first key is empty; the seeds run
        // from 256 down to 1.
        uint32_t h = MurmurHash3_x86_32(key, n, 256 - n);
        for (int b = 0; b < 4; ++b) hashes[n * 4 + b] = static_cast<uint8_t>(h >> (8 * b));
    }
    EXPECT_EQ(MurmurHash3_x86_32(hashes, sizeof hashes, 0), 0xB0F57EE3u);
}

TEST(MurmurHash3, KnownValues) {
    // Without data the seed alone goes through the final mixing, which maps 0 to 0.
    EXPECT_EQ(MurmurHash3_x86_32("", 0, 0), 0u);
    EXPECT_EQ(MurmurHash3_x86_32("", 0, 1), 0x514E28B7u);
    EXPECT_EQ(StringKeyHash(""), 0u);
}

TEST(MurmurHash3, AgreesWithLibmurmurhashOnRandomInputs) {
    std::mt19937 random(7);
    std::vector<uint8_t> data(1024);
    for (int trial = 0; trial < 2000; ++trial) {
        uint32_t length = random() % 300;
        uint32_t offset = random() % 8;
        // The first 100 trials keep seed 0, the one StringKeyHash uses.
        uint32_t seed = trial < 100 ? 0 : static_cast<uint32_t>(random());
        for (auto& byte : data) byte = static_cast<uint8_t>(random());
        uint32_t expected;
        lmmh_x86_32(data.data() + offset, length, seed, &expected);
        ASSERT_EQ(MurmurHash3_x86_32(data.data() + offset, length, seed), expected)
            << "length " << length << " seed " << seed;
    }
}

TEST(KeyHash, StringKeyHashIsMurmurOfTheTextWithSeedZero) {
    const char* name = "player_score";
    uint32_t expected;
    lmmh_x86_32(name, static_cast<unsigned>(std::strlen(name)), 0, &expected);
    EXPECT_EQ(StringKeyHash(name), expected);
    EXPECT_TRUE(StringKeyEquals("abc", "abc"));
    EXPECT_FALSE(StringKeyEquals("abc", "abd"));
    EXPECT_FALSE(StringKeyEquals("abc", "ab"));
}

TEST(KeyHash, IntKeyHashIsTheGoldenRatioProductPlusOne) {
    EXPECT_EQ(IntKeyHash(0), 1u);
    EXPECT_EQ(IntKeyHash(1), 0x9E3779B2u);
    EXPECT_EQ(IntKeyHash(-1), 1u - 0x9E3779B1u);
    // 1640531535 is 2^32 - 0x9E3779B1, so subtracting this product equals adding the other one
    // modulo 2^32: key 2 gives 0x3C6EF363 either way.
    for (int32_t key : {2, 100, 100000, -7}) EXPECT_EQ(IntKeyHash(key), 1u - static_cast<uint32_t>(key) * 1640531535u);
    EXPECT_TRUE(IntKeyEquals(5, 5));
    EXPECT_FALSE(IntKeyEquals(5, -5));
}

} // namespace
