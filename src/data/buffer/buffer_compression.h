#pragma once

#include <cstdint>

// The most bytes `IBuffer::Decompress` makes of one stream. A stream that inflates to more fails
// like a damaged one, so a few hostile bytes cannot take all memory. The default is the largest
// buffer there can be; tests and embedders may lower it.
int32_t Buffer_GetDecompressLimit();
void Buffer_SetDecompressLimit(int32_t bytes);
