/*
 * Hashes and compares text keys by content, so equal strings at different addresses are one key.
 */
#include "foundation/containers/key_hash.h"

#include <cstring>

#include "foundation/text/murmur_hash.h"

uint32_t StringKeyHash(const char* text) {
    return MurmurHash3_x86_32(text, static_cast<uint32_t>(std::strlen(text)), 0);
}

bool StringKeyEquals(const char* a, const char* b) { return a == b || std::strcmp(a, b) == 0; }
