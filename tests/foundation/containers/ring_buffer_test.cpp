/*
 * Checks how many bytes the ring holds, the short counts it returns when full or empty, and a copy
 * that runs past the end of its storage.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "foundation/containers/ring_buffer.h"

namespace {

TEST(RingBuffer, HoldsOneByteLessThanItsSize) {
    RingBuffer ring(8);
    const char data[10] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    EXPECT_EQ(ring.Available(), 0);
    EXPECT_EQ(ring.FreeSpace(), 7);
    EXPECT_EQ(ring.Write(data, 10), 7);
    EXPECT_EQ(ring.Write(data, 1), 0) << "full";
    EXPECT_EQ(ring.Available(), 7);
    EXPECT_EQ(ring.FreeSpace(), 0);

    char out[10] = {};
    EXPECT_EQ(ring.Read(out, 10), 7);
    EXPECT_EQ(std::memcmp(out, "abcdefg", 7), 0);
    EXPECT_EQ(ring.Read(out, 1), 0) << "empty";
}

TEST(RingBuffer, ReadsAtMostWhatIsThere) {
    RingBuffer ring(16);
    ring.Write("xyz", 3);
    char out[5] = {};
    EXPECT_EQ(ring.Read(out, 5), 3);
    EXPECT_EQ(std::memcmp(out, "xyz", 3), 0);
}

TEST(RingBuffer, CopiesAcrossTheEndInTwoPieces) {
    RingBuffer ring(8);
    char out[8] = {};
    ASSERT_EQ(ring.Write("123456", 6), 6);
    ASSERT_EQ(ring.Read(out, 5), 5); // read = 5, write = 6
    // Two bytes go to 6 and 7 and three to 0, 1 and 2, so the write position ends at (6 + 5) mod 8
    // = 3. The read below starts at 5, takes 5 to 7 and then 0 to 2, and meets it there.
    EXPECT_EQ(ring.Write("ABCDE", 5), 5);
    EXPECT_LT(ring.WritePosition(), 8u);
    EXPECT_EQ(ring.WritePosition(), 3u);
    EXPECT_EQ(ring.Read(out, 8), 6);
    EXPECT_EQ(std::memcmp(out, "6ABCDE", 6), 0);
    EXPECT_EQ(ring.ReadPosition(), 3u);
}

TEST(RingBuffer, SizeBelowOneHoldsNothing) {
    RingBuffer ring(0);
    EXPECT_EQ(ring.Write("a", 1), 0);
    char out;
    EXPECT_EQ(ring.Read(&out, 1), 0);
}

} // namespace
