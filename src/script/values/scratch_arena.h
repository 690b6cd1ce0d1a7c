#pragma once

#include <cstddef>

// Short-lived memory for the texts and values that native code hands back to its caller (the
// argument readers' texts, a native property read through a member lookup). Reservations stay
// valid until the next reset; the interpreter resets after every built-in call and the frame tick
// at the start of every frame.
//
// Reservations are chained blocks, so growing never moves what was handed out; each starts on a
// 16-byte boundary, so a reservation may hold values.
void* Scratch_Alloc(size_t bytes);
void Scratch_Reset();
