#pragma once

#include <cstdint>

// The key traits of the engine's hash maps. Maps keep only the low 31 bits of a key's hash.

// 1 - key x 1640531535 in 32-bit arithmetic, the same as key x 0x9E3779B1 + 1.
inline uint32_t IntKeyHash(int32_t key) { return static_cast<uint32_t>(key) * 0x9E3779B1u + 1u; }
inline bool IntKeyEquals(int32_t a, int32_t b) { return a == b; }

// MurmurHash3 (x86, 32-bit) of the text's bytes without the NUL, seed 0.
uint32_t StringKeyHash(const char* text);
// The two NUL-terminated texts are equal byte for byte.
bool StringKeyEquals(const char* a, const char* b);

// Trait bundles for `CProbeHashMap`.
struct IntKeyTraits {
    static uint32_t Hash(int32_t key) { return IntKeyHash(key); }
    static bool Equals(int32_t a, int32_t b) { return IntKeyEquals(a, b); }
};

struct StringKeyTraits {
    static uint32_t Hash(const char* key) { return StringKeyHash(key); }
    static bool Equals(const char* a, const char* b) { return StringKeyEquals(a, b); }
};

// Addresses: the high word of the address times 2^64 over the golden ratio, so that every bit of
// the address reaches the low bits a map's home is taken from (objects at a regular spacing
// would otherwise share homes).
struct PointerKeyTraits {
    static uint32_t Hash(const void* key) {
        return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> 32);
    }
    static bool Equals(const void* a, const void* b) { return a == b; }
};
