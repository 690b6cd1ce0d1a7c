#pragma once

#include <cstddef>
#include <cstdint>

// MD5 (RFC 1321) with the incremental init / update / final interface.
struct Md5Context {
    uint32_t bitCount[2]; // message length in bits modulo 2^64, low word first
    uint32_t state[4];
    uint8_t block[64];    // pending input
    uint8_t digest[16];   // written by Md5_Final
};

// Starts a digest; the block and digest are left as they were.
void Md5_Init(Md5Context* context);
void Md5_Update(Md5Context* context, const void* bytes, size_t count);
// Pads, takes the length and writes the 16-byte digest. The context is not wiped.
void Md5_Final(Md5Context* context);
