#pragma once

// Conversions between the engine's UTF-8 text and the UTF-16 text of the host's wide-character
// calls. Both answer a new memory-manager text with a terminator, owned by the caller; null stays
// null.

// UTF-16 to UTF-8. Surrogate pairs become one 4-byte character; a surrogate without its partner
// is kept as its own 3-byte sequence, so no unit is ever lost.
char* Text_WideToNarrow(const char16_t* text);

// UTF-8 to UTF-16, decoding by the engine's lead-byte rule (Utf8_GetChar). Characters above
// U+FFFF become surrogate pairs; values past U+10FFFF, which UTF-16 cannot hold, become U+FFFD.
char16_t* Text_NarrowToWide(const char* text);
