#pragma once

// Percent-encoding: ASCII letters and digits and "-._~" stay, every other byte becomes '%' and two
// upper-case hexadecimal digits. Answers a new memory-manager text owned by the caller, or null
// for an empty (or null) text.
char* Url_Encode(const char* text);
