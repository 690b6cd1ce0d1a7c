/*
 * Compares the generator with fixed numbers and with its own replays: what a seed puts in the
 * state, how a draw moves the index, how a saved state restores the sequence, and how derived
 * draws are computed from raw ones. The generator is one global object, so the tests seed or reset
 * it before drawing, and the order of draws matters.
 */
#include <gtest/gtest.h>

#include "foundation/random_well512.h"

namespace {

TEST(RandomWell512, ProgramStartIsSeedZero) {
    Random_SetSeed(99);
    SeedReadOnly = true;
    Random_Reset();
    RandomState start;
    Random_GetState(&start);
    EXPECT_EQ(start.seed, 0u);
    EXPECT_EQ(start.index, 0u);
    EXPECT_EQ(start.state[0], 38u);
    // The same first value as seed 0 has in the table of the next test, so a reset and an explicit
    // seed of 0 agree.
    EXPECT_EQ(Random_Next(), 3473694700u);
    Random_SetState(&start);
    EXPECT_FALSE(SeedReadOnly);
}

TEST(RandomWell512, SeedsGiveTheirSequences) {
    struct Case {
        uint32_t seed;
        uint32_t values[3];
    } cases[] = {{0, {3473694700u, 3873705934u, 1301109006u}},
                 {1, {2919988226u, 2546849733u, 2232964317u}},
                 {12345, {2670599112u, 3933051648u, 907064960u}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        EXPECT_EQ(Random_SetSeed(c.seed), c.seed);
        RandomState state;
        Random_GetState(&state);
        EXPECT_EQ(state.seed, c.seed);
        EXPECT_EQ(state.index, 0u);
        for (uint32_t word : state.state) EXPECT_LT(word, 65536u);
        for (uint32_t v : c.values) EXPECT_EQ(Random_Next(), v);
    }
    Random_SetSeed(0);
    RandomState state;
    Random_GetState(&state);
    EXPECT_EQ(state.state[0], 38u);
    EXPECT_EQ(state.state[1], 162u);
    EXPECT_EQ(state.state[2], 567u);
    EXPECT_EQ(state.state[3], 1890u);
}

// The index walks downwards, one word a draw.
TEST(RandomWell512, IndexWalksDown) {
    Random_SetSeed(5);
    Random_Next();
    RandomState state;
    Random_GetState(&state);
    // Seeding leaves the index at 0, and the first draw steps it down by one modulo 16, so it
    // wraps to 15.
    EXPECT_EQ(state.index, 15u);
    Random_Next();
    Random_GetState(&state);
    EXPECT_EQ(state.index, 14u);
}

TEST(RandomWell512, SavedStateReplaysExactly) {
    Random_SetSeed(424242);
    // After 37 draws the index is (0 - 37) mod 16 = 11, so the state is saved partway round the
    // words and not at the fresh index 0.
    for (int i = 0; i < 37; ++i) Random_Next();
    RandomState saved;
    Random_GetState(&saved);
    uint32_t first[200];
    for (uint32_t& v : first) v = Random_Next();
    double real = Random_Real(10.0);
    int64_t wide = Random_Int64Below(1000000007);

    Random_SetSeed(99); // anything in between
    Random_Next();
    Random_SetState(&saved);
    for (uint32_t v : first) ASSERT_EQ(Random_Next(), v);
    EXPECT_EQ(Random_Real(10.0), real);
    EXPECT_EQ(Random_Int64Below(1000000007), wide);
    RandomState after;
    Random_GetState(&after);
    EXPECT_EQ(after.seed, 424242u) << "restoring brings the seed back too";
}

// A state read from outside (a recording, a saved session) may name any word: the generator keeps
// to its sixteen, taking the index modulo 16.
TEST(RandomWell512, AForgedStateIndexStaysInsideTheWords) {
    Random_SetSeed(7);
    RandomState state;
    Random_GetState(&state);
    state.index = 3;
    Random_SetState(&state);
    const uint32_t expected = Random_Next();
    // The low four bits of 0xFFFFFFF3 are 3, so modulo 16 this is the same state as the one that
    // gave the expected draw.
    state.index = 0xFFFFFFF3u;
    Random_SetState(&state);
    RandomState kept;
    Random_GetState(&kept);
    EXPECT_EQ(kept.index, 3u);
    EXPECT_EQ(Random_Next(), expected);
}

TEST(RandomWell512, DrawsAndTheirRanges) {
    // Each derived draw is a fixed function of Random_Next: check against the raw values.
    Random_SetSeed(7);
    uint32_t raw[6];
    for (uint32_t& v : raw) v = Random_Next();
    // Seeding again rewinds the sequence, so the derived draws below consume raw[0], raw[1] and so
    // on in exactly this order.
    Random_SetSeed(7);
    // The bound's sign is dropped here: -6 gives 0 to 5, while the 64-bit draw below carries the
    // sign over and gives -5 to 0.
    EXPECT_EQ(Random_IntBelow(-6), static_cast<int32_t>(raw[0] % 6));
    EXPECT_EQ(Random_Real(1.0), raw[1] / 4294967296.0);
    EXPECT_EQ(Random_Bits31(), raw[2] & 0x7FFFFFFFu);
    // Clearing the top bit keeps the value within the non-negative range of int64_t before the
    // remainder is taken.
    uint64_t v = ((uint64_t{raw[4]} << 32) | raw[3]) & 0x7FFFFFFFFFFFFFFFull;
    EXPECT_EQ(Random_Int64Below(-6), -static_cast<int64_t>(v % 6)) << "two draws, the low word first";
    EXPECT_EQ(Random_Real(-3.0), raw[5] / 4294967296.0 * -3.0);

    Random_SetSeed(3);
    for (int i = 0; i < 20000; ++i) {
        double r = Random_Real(1.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        int32_t below = Random_IntBelow(-6);
        ASSERT_GE(below, 0);
        ASSERT_LE(below, 5);
        int64_t negative = Random_Int64Below(-6);
        ASSERT_GE(negative, -5);
        ASSERT_LE(negative, 0);
        int64_t positive = Random_Int64Below(6);
        ASSERT_GE(positive, 0);
        ASSERT_LE(positive, 5);
    }
    // The extreme bounds are safe to take the magnitude of.
    EXPECT_GE(Random_IntBelow(INT32_MIN), 0);
    EXPECT_LE(Random_Int64Below(INT64_MIN), 0);
}

} // namespace
