#pragma once

#include <cstdint>
#include <string>

#include "foundation/text/utf8.h"

// What the text tests measure with: a byte table in which every code from space to '~' advances
// `advance` pixels and stands `height` high, and UTF-32 lines read back as UTF-8.

inline const uint8_t (*UniformTable(uint8_t advance, uint8_t height))[4] {
    static uint8_t table[95][4];
    for (auto& row : table) {
        row[0] = 0;
        row[1] = 0;
        row[2] = advance;
        row[3] = height;
    }
    return table;
}

inline std::string Utf8Of(const uint32_t* text) {
    std::string out;
    char buffer[8];
    for (const uint32_t* p = text; *p != 0; ++p) {
        char* cursor = buffer;
        Utf8_PutChar(&cursor, *p);
        out.append(buffer, cursor);
    }
    return out;
}
