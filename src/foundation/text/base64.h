#pragma once

#include <cstddef>
#include <cstdint>

// Base64 with the standard alphabet of RFC 4648 and '=' padding.

// Writes the encoding of count bytes and a terminating 0 into out, which must hold
// 4 * ceil(count / 3) + 1 bytes.
void Base64_Encode(const void* bytes, size_t count, char* out);

// The number of bytes that Base64_Decode makes of the text (before any terminator it adds).
int64_t Base64_DecodedLength(const char* text);

// Decodes the characters of the alphabet from the start of the text; the first '=' or any other
// character ends the input. A final group of k characters (1 to 3) gives k - 1 bytes. Never
// writes more than outSize bytes: with `terminate` at most outSize - 1 decoded bytes and a 0.
// Answers the number of decoded bytes written.
int64_t Base64_Decode(const char* text, int64_t outSize, void* out, bool terminate);
