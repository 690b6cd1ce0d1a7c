#pragma once

#include <cstdint>

// The container: "FORM", a u32 length of the rest of the file, then chunks back to back to the
// end of the file, each a four-letter tag, a u32 body length L and L bytes of body.
struct PackageChunk {
    uint32_t tag;
    uint32_t offset; // of the chunk's tag in the image
    uint8_t* body;
    uint32_t length;
};

// Checks that the file starts with "FORM" (either byte order), that the FORM length matches the file and that the chunks fill it exactly, without
// one running past its end. Reports the first fault. Nothing is dispatched from a package that
// fails here, so no reader ever sees a chunk that overruns the image.
bool Package_CheckContainer(const uint8_t* image, uint32_t size);

// Steps through the chunks of a checked container: start with *offset = 8; each call fills
// `chunk` and moves *offset on, and returns false past the last chunk.
bool Package_NextChunk(uint8_t* image, uint32_t size, uint32_t* offset, PackageChunk* chunk);
