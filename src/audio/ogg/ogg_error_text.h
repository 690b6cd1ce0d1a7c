#pragma once

#include <cstdint>

struct Mutex;

// The error text a worker of the Ogg player keeps for the game thread: messages appended under the
// owner's lock, printed and cleared by the game thread, which adds the worker's index in front.
struct OggErrorText {
    char text[2048] = {};
    bool pending = false;

    // Formats at most 255 characters and appends them (the whole kept to 2,047), under `lock`.
    void Append(Mutex* lock, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Prints "ThreadIndex:(index): " and the text on the output console and clears it, under
    // `lock`; nothing when none is pending.
    void Print(Mutex* lock, int32_t index);
};
