#pragma once

#include <cstddef>
#include <cstdint>

// SHA-1 (FIPS 180-1, RFC 3174) with the reset / input / result interface. The digest is the five
// words H0 to H4 (printed as eight hexadecimal digits each, or taken most significant byte first).
struct Sha1Context {
    uint32_t intermediateHash[5];
    uint32_t lengthLow;  // message length in bits
    uint32_t lengthHigh;
    uint8_t messageBlock[64];
    int32_t messageBlockIndex;
    int32_t computed;  // the result has been taken
    int32_t corrupted; // input arrived after the result, or the length overflowed
};

void Sha1_Reset(Sha1Context* context);
// Input after the result marks the context corrupted and adds nothing.
void Sha1_Input(Sha1Context* context, const void* bytes, size_t count);
// Pads and finishes once; answers 1, or 0 when the context is corrupted. Later calls answer 1
// without padding again.
int Sha1_Result(Sha1Context* context);
// The padding of Sha1_Result on its own, without marking the result taken.
void Sha1_PadMessage(Sha1Context* context);
