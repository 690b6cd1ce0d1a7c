#pragma once

#include <cstdint>

// The most bytes `IBuffer::Decompress` makes of one stream. A stream that inflates to more fails
// like a damaged one, so a few hostile bytes cannot take all memory. The default, 128 MiB, is far
// above what a game's saved or downloaded data inflates to, and far below what a kilobyte-sized
// stream can claim; tests and embedders may change it.
constexpr int32_t kBufferDefaultDecompressLimit = 128 << 20;
int32_t Buffer_GetDecompressLimit();
void Buffer_SetDecompressLimit(int32_t bytes);
