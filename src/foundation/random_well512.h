#pragma once

#include <cstdint>

// The engine's one pseudo-random generator: WELL512 in its 16-word form, seeded from 32 bits
// through a linear congruential sequence. Game thread only; no lock. Every feature draws in a
// fixed order, so replays and re-simulations that restore a saved state draw the same numbers.
struct RandomState {
    uint32_t state[16];
    uint32_t index; // 0 to 15, the current word
    uint32_t seed;  // the last seed given
};

// While set (by rollback sessions), scripts may not reseed the generator.
extern bool SeedReadOnly;

// Back to the state the program starts with (what seed 0 gives), reseeding allowed: a game that
// follows another in the same process draws what it would have drawn alone.
void Random_Reset();

uint32_t Random_SetSeed(uint32_t seed);
uint32_t Random_Next();
// Random_Next modulo |n|: 0 to |n| - 1. One draw; n must not be 0.
int32_t Random_IntBelow(int32_t n);
// Random_Next * 2^-32 * x: [0, x) for positive x. One draw.
double Random_Real(double x);
// Random_Next with its top bit cleared.
uint32_t Random_Bits31();
// A 63-bit value from two draws (low word first) modulo n, carrying n's sign: 0 to n - 1 for
// positive n, n + 1 to 0 for negative n. n must not be 0.
int64_t Random_Int64Below(int64_t n);

void Random_GetState(RandomState* record);
// The index is taken modulo 16, whatever the record says.
void Random_SetState(const RandomState* record);
