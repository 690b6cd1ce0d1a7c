#pragma once

#include <cstdint>

// A text that grows by printf-formatted pieces. Its buffer comes from the C heap, not the memory
// manager: the memory manager's own report is written with a builder, and must not allocate
// through the allocator it is describing. A builder starts all zero; text[length] is always 0
// once anything has been written.
struct CStringBuilder {
    char* text = nullptr;
    int32_t allocated = 0;
    int32_t length = 0;

    // Appends the formatted text and returns the whole text. When the C heap refuses to grow the
    // buffer, or the arguments cannot be formatted, the piece is left out and the text stays as
    // it was (null when nothing was ever written).
    const char* Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Makes room for at least `need` more bytes; false when the C heap refuses.
    bool Grow(int32_t need);
    void Free();
};
