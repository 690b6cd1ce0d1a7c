#pragma once

#include <cstdint>

// The game package lives in memory as one block for the whole run: it is read with one file
// read and never copied. Readers keep pointers into it, texts are used in place, and every u32
// offset in the package counts from its first byte (0 meaning none).
struct PackageImage {
    uint8_t* base;
    uint32_t size;
    uint64_t paddedSize; // size + 128: the block carries 128 zero bytes past the file's end
    bool owned;          // read by Package_ReadFile, so FreePackageData frees it
};

// The package being loaded. The header scan and the chunk walk remember the image they are
// given here, and every offset a reader follows is checked against it.
extern PackageImage g_PackageImage;

// Makes `image` the package that readers check against (the header scan and the chunk walk do
// this with the image they are given). A block the caller passes stays the caller's.
void Package_RememberImage(uint8_t* image, uint32_t size);

// True when the pointer lies inside the package image, its end included (an empty code at the
// very end of the file points there): memory there is never freed on its own.
bool GameData_Contains(const void* pointer);

// The address of a package offset, or null for 0. Unchecked: readers check offsets first.
uint8_t* PackageOffset_ToPointer(uint32_t offset);
