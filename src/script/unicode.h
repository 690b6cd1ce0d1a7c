#pragma once

#include <cstdint>

// Whether a code point counts as white space around a number in a text: space, tab to carriage
// return, no-break space and line separator; nothing else up to U+00A0; above it, the
// separators, format characters, surrogates, private-use characters and spacing marks.
//
// The character-property table that decides the general category above U+00A0 is generated
// with the rest of the Unicode helpers; until it is, that part knows the separators (Zs, Zl,
// Zp), the format characters (Cf), surrogates (Cs) and private use (Co) of Unicode 8.0 from a
// short list, and not the spacing marks (Mc).
bool Unicode_IsWhiteSpace(int32_t codePoint);
