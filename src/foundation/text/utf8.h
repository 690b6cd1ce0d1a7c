#pragma once

#include <cstddef>
#include <cstdint>

// Stepping through NUL-terminated UTF-8 text by code point. The routines trust their input: they
// accept overlong forms, do not look at the top bits of continuation bytes, and read bytes that
// cannot start a sequence by the same lead-byte rule. The one thing they never do is step past
// the terminator: a sequence cut short by a zero byte ends there, its missing bytes read as 0.

// Decodes the code point at the cursor and moves the cursor past it (never past the terminator).
uint32_t Utf8_GetChar(const char** cursor);
inline uint32_t Utf8_GetChar(char** cursor) { return Utf8_GetChar(const_cast<const char**>(cursor)); }
uint32_t Utf8_PeekChar(const char* text);

// Writes the code point as 1 to 4 bytes, moves the cursor past them, and writes no terminator.
// Surrogates and values above U+10FFFF are written by the same masks.
void Utf8_PutChar(char** cursor, uint32_t codePoint);
int Utf8_CharLength(uint32_t codePoint);

int Utf8_Length(const char* text);
// The same for a text whose terminator is known to lie `bytes` bytes in (or earlier: the count
// still ends at the first zero byte).
int Utf8_LengthOfBytes(const char* text, size_t bytes);

// Code-point differences at the first mismatch (a terminator reads as 0), 0 when equal.
int Utf8_Compare(const char* a, const char* b);
int Utf8_CompareNoCase(const char* a, const char* b);
int Utf8_CompareN(const char* a, const char* b, int count);

// The first position of part inside text, or null.
const char* Utf8_Find(const char* text, const char* part);
// The last position of a character equal to either ASCII character, or null; a 0 finds the
// terminator.
const char* Utf8_FindLast(const char* text, int c1, int c2);
