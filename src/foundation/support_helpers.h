#pragma once

#include <cstdint>

// Small helpers shared by unrelated parts of the engine.

// The smallest power of two that is not below the value; 0 for 0 and for values above 2^31.
uint32_t NextPowerOfTwo(uint32_t value);
// The index of the highest set bit (de Bruijn multiply); 0 for 0.
uint32_t Log2Floor(uint32_t value);

// Drawn text of the older package format writes line breaks as '#' and a literal '#' as "\#".
// Converts such a text in place (every '#' becomes LF, "\#" becomes "#") and answers its length in
// code points; texts of the newer format are left as they are and only counted. Null gives 0.
int32_t Text_ConvertHashNewlines(char* text);

// The frame wait: the clock's sleep, coarse or precise.
void Timing_Wait(int64_t microseconds, bool precise);

// Whether vertex-buffer copies need a follow-up step on this platform: never.
bool Platform_NeedsVertexUpdate();
