#pragma once

#include <cstdint>

// The pixels of a "fioq" page, or of the "fioq" image inside a "2zoq" page's bzip2 stream: 32-bit
// words (bytes R, G, B, A), rows top to bottom, in a block the caller frees with
// MemoryManager_Free; null for a page that is neither, an empty or too large image, a stream that
// does not unpack, or an inner image of another size than its page. Decoding stops at the end of
// the data (the pixels not reached stay 0) and at width x height pixels. The size decoded is
// written out.
uint32_t* DecodeQOIFTexture(const uint8_t* page, uint32_t size, int32_t* width, int32_t* height);
