#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A Direct3D shader-model-4/5 program ("DXBC" first) as the compiled-shader container may carry it:
// the container's chunk table, its input and output signatures and its token stream, every offset
// and size checked against the bytes given.

struct DxbcSignatureElement {
    std::string semantic;
    uint32_t index;
    uint32_t sysvalue; // 0: none, 1: position...
    uint32_t componentType; // 1 uint, 2 sint, 3 float
    uint32_t reg;
    uint8_t mask;
};

struct DxbcProgram {
    bool pixel = false;
    uint32_t model = 0; // 4 or 5
    uint32_t size = 0;  // the container's own size, which the bytes given may exceed
    uint32_t streamAt = 0;    // where the token stream (its version word) starts in the container
    uint32_t streamWords = 0; // its length in words, as its second word gives it
    std::vector<DxbcSignatureElement> inputs;
    std::vector<DxbcSignatureElement> outputs;
    // Not empty when the container holds a second token stream or a second input, output or
    // patch-constant signature, saying which chunks: vkd3d-shader takes the first signature and
    // the last stream, so what the checks read need not be what it compiles.
    std::string repeated;
};

// A word of the container (little-endian, unaligned) written.
inline void Dxbc_PutWord(uint8_t* at, uint32_t word) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(word >> (8 * i));
}

// Whether the bytes start as Direct3D bytecode does.
bool Dxbc_IsBytecode(const uint8_t* bytes, size_t size);

// Reads the container of `size` bytes; false with the damage in `error` when its size runs past
// the bytes, its chunk table or a chunk points outside it, a signature's elements do not follow its
// head or an element or name lies outside its chunk, the token stream is missing or its length
// runs past its chunk, or the program is neither a vertex nor a pixel program. The signatures are
// read in each of the layouts vkd3d-shader reads: ISGN and OSGN, OSG5 (a stream index first), ISG1
// and OSG1 (a stream index first and a precision last); the first of each kind is the one kept.
bool Dxbc_Read(const uint8_t* bytes, size_t size, DxbcProgram* out, std::string* error);

// Writes the checksum of the container of `size` bytes (more than its 20 bytes of magic and
// checksum): MD5's blocks over the container from byte 20 on, with the container's own padding (the
// bit count first in the last block and a second count, the bit count / 4 | 1, in its last word)
// and the four state words taken as they stand, unfinalised.
void Dxbc_Seal(uint8_t* container, size_t size);
