/*
 * Holds one global generator whose sixteen words and index every draw reads and rewrites, so the
 * order of calls decides the numbers. Random_Next mixes four words and steps the index; the other
 * draw functions only shape its result. Seeding and restoring a state replace the whole position
 * in the sequence.
 */
#include "foundation/random_well512.h"

namespace {

// The state at program start is what seed 0 gives.
struct Generator {
    RandomState s;
    // Being constexpr, it lets the global be filled before any dynamic initializer runs, so an
    // early draw finds a seeded state.
    constexpr Generator() : s() {
        uint32_t x = 0;
        for (uint32_t& word : s.state) {
            // From x = 0 the first words are 38, 162 and 567; the shift leaves 16 bits in each.
            x = (x * 214013u + 2531011u) >> 16;
            word = x;
        }
    }
};

constinit Generator g_random;

} // namespace

bool SeedReadOnly = false;

void Random_Reset() {
    g_random = Generator{};
    SeedReadOnly = false;
}

uint32_t Random_SetSeed(uint32_t seed) {
    g_random.s.seed = seed;
    uint32_t x = seed;
    for (uint32_t& word : g_random.s.state) {
        // Must stay the same recurrence as the constructor's, or seed 0 and Random_Reset would
        // part ways.
        x = (x * 214013u + 2531011u) >> 16;
        word = x;
    }
    g_random.s.index = 0;
    return seed;
}

uint32_t Random_Next() {
    uint32_t* S = g_random.s.state;
    uint32_t i = g_random.s.index;
    uint32_t a = S[i];
    uint32_t c = S[(i + 13) & 15];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = S[(i + 9) & 15];
    c ^= c >> 11;
    a = S[i] = b ^ c;
    uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
    // One word back, wrapping: 0 becomes 15, 7 becomes 6.
    i = (i + 15) & 15;
    a = S[i];
    S[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    g_random.s.index = i;
    return S[i];
}

int32_t Random_IntBelow(int32_t n) {
    // Negating as unsigned gives 2147483648 for the lowest int32_t, where a signed negation would
    // overflow.
    uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return static_cast<int32_t>(Random_Next() % magnitude);
}

double Random_Real(double x) {
    double unit = Random_Next() * (1.0 / 4294967296.0);
    return x == 1.0 ? unit : unit * x;
}

uint32_t Random_Bits31() { return Random_Next() & 0x7FFFFFFFu; }

int64_t Random_Int64Below(int64_t n) {
    // Two statements fix which draw is the low half; inside one expression the order would be
    // open.
    uint64_t lo = Random_Next();
    uint64_t hi = Random_Next();
    uint64_t v = ((hi << 32) | lo) & 0x7FFFFFFFFFFFFFFFull;
    // |n| as unsigned, so that the most negative bound works too.
    uint64_t magnitude = n < 0 ? 0ull - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    auto r = static_cast<int64_t>(v % magnitude);
    // With n = -5 and a remainder of 3 the result is -3.
    return n < 0 ? -r : r;
}

void Random_GetState(RandomState* record) { *record = g_random.s; }
void Random_SetState(const RandomState* record) {
    g_random.s = *record;
    // A state from outside may name any word: the index stays among the sixteen.
    g_random.s.index &= 15u;
}
