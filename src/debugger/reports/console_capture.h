#pragma once

#include <cstdint>

// Console lines kept for the remote debugger, which collects them with its status reply. The
// buffer holds 32 KB and is allocated on first use; a text that would take it past 32766 bytes is
// dropped whole. Any thread may add text.
void Debug_CaptureConsoleText(const char* text);

// Copies the captured text into `destination` (at most capacity - 1 bytes and a NUL), empties the
// capture, and answers the captured length.
uint32_t Debug_TakeConsoleCapture(char* destination, uint32_t capacity);

// The capture's capacity: 32768 once its buffer exists, 0 before.
uint32_t Debug_ConsoleCaptureCapacity();
