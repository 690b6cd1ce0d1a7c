#pragma once

#include <cstddef>
#include <cstdint>

// What counts as a number in a text, everywhere in the engine: the "conv" instruction, the typed
// readers, the data structures' text forms. The rules are the C library's conversions (leading
// white space, an optional sign, the longest prefix that forms a number, anything after it
// ignored), computed with std::from_chars so that every result is correctly rounded and no
// locale takes part. A text of which no prefix forms a number fails.

// The prefix parsers under every routine below. Each answers how many bytes it read (0 when no
// prefix forms a number, and then the value is 0).
// Reals as strtod reads them: decimal with optional fraction and exponent, "0x" hexadecimal with
// optional fraction and binary exponent, "inf", "infinity" and "nan" in any case ("nan(chars)"
// too). Beyond the double range: an infinity; below it: zero.
size_t Text_ParseRealPrefix(const char* text, double* value);
// Base-10 integers as strtoll reads them, saturating at the ends of the 64-bit range.
size_t Text_ParseInt64Prefix(const char* text, int64_t* value);
// Base-10 integers saturating at the ends of the 32-bit range.
size_t Text_ParseInt32Prefix(const char* text, int32_t* value);
// Base-16 integers as strtoull reads them (optional "0x"; a '-' negates in 64-bit arithmetic),
// saturating at 2^64 - 1.
size_t Text_ParseHexPrefix(const char* text, uint64_t* value);

// Reporting forms: `failed` is always written; a failure gives 0 (false) and, when `report` is
// set, a runtime error quoting the text.
double String_ToReal(const char* text, bool report, bool* failed);
int64_t String_ToInt64(const char* text, bool report, bool* failed);
// A real prefix gives (number > 0.5); otherwise the whole text "true" or "false" in any case.
bool String_ToBool(const char* text, bool report, bool* failed);

// Silent forms: whether a number was found. The real and integer forms write their out value
// also on failure (0); the bool form only on success.
bool String_TryBool(const char* text, bool* value);
bool String_TryReal(const char* text, double* value);
bool String_TryInt32(const char* text, int32_t* value);
bool String_TryInt64(const char* text, int64_t* value);
